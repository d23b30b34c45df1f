# sed -f installed-doc.sed -e 's|@DOCS@|/usr/share/doc/cga-programs/docs|g'
# A document of docs/ as it is installed: it speaks of the installed
# commands (`glyphex`, not `./run glyphex` or build/bin/glyphex), of its key
# scripts where they are installed and writes its pictures into the current
# folder; and it leaves out the sections for those who work on the source
# (its tests and measurements, which name files of the source tree).
/^## \(Tests\|Figures\)$/{
  :drop
  $d
  N
  s/^.*\n//
  /^## /!b drop
  /^## \(Tests\|Figures\)$/b drop
}
s|\./run \([A-Za-z]\+\)|\1|g
s|build/bin/||g
s|--keys docs/|--keys @DOCS@/|g
s|--screenshot docs/|--screenshot |g
# The measurements are in a note of the source, not installed.
s|^(figures in `docs/performance\.md`)\.$|(measured on the source's benchmarks).|
