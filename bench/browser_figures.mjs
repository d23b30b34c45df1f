// The browser's figures for docs/performance.md: bytes transferred per
// program page (as sent, and gzip -9 as a server that compresses would
// send them), load to first frame (cold cache and warm), and the page's
// main-thread time while a program waits at a prompt.
// Run by bench/browser_figures.sh, which builds the site first.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

const site = process.env.CGA_SITE;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', site, '0'],
  { stdio: ['ignore', 'pipe', 'ignore'] });
const address = await new Promise((resolve) => {
  let said = '';
  server.stdout.on('data', (chunk) => {
    said += chunk;
    const port = /port (\d+)/.exec(said);
    if (port) resolve(`http://127.0.0.1:${port[1]}/`);
  });
});
const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run',
  '--disable-sync', '--disable-quic'];
if (process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: '/usr/lib/chromium/chromium', headless: true, args });

async function load(context, program) {
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 1000 });
  const files = [];
  page.on('response', (response) => files.push(new URL(response.url()).pathname.slice(1)));
  await page.goto(`${address}${program}.html`);
  await page.waitForFunction(() => window.cgaPage && window.cgaPage.firstFrameAt !== null, { timeout: 20000 });
  const firstFrame = await page.evaluate(() => window.cgaPage.firstFrameAt);
  return { page, files, firstFrame };
}

try {
  console.log('program      bytes sent   gzip -9   first frame cold / warm (median of 5)');
  for (const program of ['tumbrix', 'glyphex', 'hushlok', 'plont', 'grommelwick', 'murvane', 'palavis']) {
    let sent = 0;
    let gzipped = 0;
    const cold = [];
    const warm = [];
    for (let i = 0; i < 5; i += 1) {
      const context = await browser.createBrowserContext();
      const first = await load(context, program);
      cold.push(first.firstFrame);
      if (i === 0) {
        for (const file of new Set(first.files)) {
          const bytes = readFileSync(join(site, file));
          sent += bytes.length;
          gzipped += gzipSync(bytes, { level: 9 }).length;
        }
      }
      await first.page.close();
      const again = await load(context, program);
      warm.push(again.firstFrame);
      await again.page.close();
      await context.close();
    }
    console.log(`${program.padEnd(12)} ${String(sent).padStart(10)} ${String(gzipped).padStart(9)}   ${median(cold).toFixed(0)} ms / ${median(warm).toFixed(0)} ms`);
  }
  for (const [program, prompt] of [['glyphex', 'Enter (1 or 2)'], ['hushlok', 'Enter some text']]) {
    const context = await browser.createBrowserContext();
    const { page } = await load(context, program);
    for (let i = 0; i < 200 && !(await page.evaluate(() => window.cgaPage.screenText())).includes(prompt); i += 1) await sleep(50);
    await sleep(1000);
    const before = await page.metrics();
    await sleep(10000);
    const after = await page.metrics();
    const busy = (after.TaskDuration - before.TaskDuration) / (after.Timestamp - before.Timestamp);
    console.log(`${program} at its prompt: main thread busy ${(busy * 100).toFixed(1)}% over 10 s`);
    await context.close();
  }
} finally {
  await browser.close();
  server.kill();
}
