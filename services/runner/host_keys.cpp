// SPDX-License-Identifier: GPL-2.0-or-later
#include "runner/host_keys.h"

#include <algorithm>
#include <array>

namespace cga {

namespace {

// Holds the window's host keys as one constant table and renders it as aligned text. Callers walk
// the rows through the span or ask for the finished lines. Rows appear to readers in this order,
// and rows with the same description have to stay adjacent: host_key_table in the manual merges a
// row only with the entry just before it.
constexpr std::array kHostKeys = {
    HostKey{"Pause", HostAction::pause, "pause or resume (machine time and sound stop)"},
    HostKey{"Ctrl+Shift+P", HostAction::pause, "pause or resume, where there is no Pause key"},
    HostKey{"Shift+F12", HostAction::fast_forward, "as fast as it goes, while held"},
    HostKey{"Ctrl+F11", HostAction::slower, "speed down (8x, 4x, 2x, 1x)"},
    HostKey{"Ctrl+F12", HostAction::faster, "speed up (1x, 2x, 4x, 8x, as fast as it goes)"},
    HostKey{"Ctrl+Shift+M", HostAction::mute, "mute or unmute"},
    HostKey{"Ctrl+Shift+C", HostAction::copy_text, "copy the screen's text to the clipboard"},
    HostKey{"Ctrl+Shift+V", HostAction::paste, "type the clipboard"},
    HostKey{"F11", HostAction::fullscreen, "full screen or back"},
    HostKey{"Alt+Enter", HostAction::fullscreen, "full screen or back"},
    HostKey{"F12", HostAction::screenshot, "save a screenshot as seen (4:3)"},
    HostKey{"Ctrl+Shift+H", HostAction::help, "show or hide this list"},
    HostKey{"Ctrl+Shift+R", HostAction::record, "start or stop a recording (MP4, beside the screenshots)"},
    HostKey{"Ctrl+Shift+K", HostAction::record_keys, "start or stop recording the keys (a key script, beside the screenshots)"},
};

}  // namespace

// The span points into a table with static storage, so it stays valid for the whole run.
std::span<const HostKey> host_keys() { return kHostKeys; }

std::string host_keys_text(std::string_view indent) {
  size_t width = 0;
  for (const HostKey& k : kHostKeys) width = std::max(width, k.key.size());
  std::string out;
  for (const HostKey& k : kHostKeys) {
    out += indent;
    out += k.key;
    // Descriptions line up two columns past the longest key: "Ctrl+Shift+P" is 12 wide, so "F12"
    // gets 12 + 2 - 3 = 11 spaces.
    out.append(width + 2 - k.key.size(), ' ');
    out += k.description;
    out += '\n';
  }
  return out;
}

}  // namespace cga
