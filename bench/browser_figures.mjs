// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's figures for docs/performance.md: bytes of each program
// page (the files, and what the site's server sends, their ready-made
// gzip), load to first frame (cold cache and warm), the page's main-thread
// time while a program waits at a prompt, and the memory of the page's
// processes after 1 and 50 runs of PALAVIS ("run again").
// Run by bench/browser_figures.sh, which builds the site first.
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const site = process.env.CGA_SITE;
const source = process.env.CGA_SOURCE_DIR;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = spawn('python3', ['-u', join(source, 'tools', 'site_server.py'), site, '0'],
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
  page.on('response', (response) => files.push([new URL(response.url()).pathname.slice(1), response.headers()]));
  await page.goto(`${address}${program}.html`);
  await page.waitForFunction(() => window.cgaPage && window.cgaPage.firstFrameAt !== null, { timeout: 20000 });
  const firstFrame = await page.evaluate(() => window.cgaPage.firstFrameAt);
  return { page, files, firstFrame };
}

try {
  // The memory of the page's process (resident: the renderers this browser
  // started for the page) after the first run of PALAVIS and after the 50th.
  const renderers = () => {
    const table = execFileSync('ps', ['-eo', 'pid=,ppid=,args=']).toString().split('\n').filter(Boolean)
      .map((line) => line.trim().split(/\s+/)).map(([pid, ppid, ...args]) => ({ pid, ppid, args: args.join(' ') }));
    const ours = new Set([String(browser.process().pid)]);
    for (let grown = true; grown;) {
      grown = false;
      for (const p of table) if (ours.has(p.ppid) && !ours.has(p.pid)) ours.add(p.pid), grown = true;
    }
    return table.filter((p) => ours.has(p.pid) && p.args.includes('--type=renderer')).map((p) => p.pid);
  };
  const resident = (pids) => pids.reduce((sum, pid) => {
    try {
      return sum + Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
    } catch (error) {
      return sum;  // gone meanwhile
    }
  }, 0);
  {
    const before = new Set(renderers());
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const cdp = await page.createCDPSession();
    await page.goto(`${address}palavis.html?speed=50`);
    await page.waitForFunction(() => window.cgaPage && window.cgaPage.firstFrameAt !== null, { timeout: 20000 });
    // The service worker has kept the site (it fetches it at the first visit).
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
    const pageProcesses = renderers().filter((pid) => !before.has(pid));
    const sizes = [];
    for (let run = 1; run <= 50; run += 1) {
      await page.waitForFunction(() => window.cgaPage.screenText().includes('Press any key to quit!'), { timeout: 20000 });
      await cdp.send('HeapProfiler.collectGarbage');
      await sleep(200);
      if (run === 1 || run === 50) sizes.push(resident(pageProcesses));
      await page.keyboard.press('KeyK');
      await page.waitForFunction(() => window.cgaPage.result !== null, { timeout: 10000 });
      await page.evaluate(() => document.getElementById('again').click());
      await page.waitForFunction((n) => window.cgaPage.runs === n + 1, { timeout: 15000 }, run);
    }
    console.log(`palavis, the page's process${pageProcesses.length === 1 ? '' : 'es'}: ${sizes[0].toFixed(1)} MB at the first run, ${sizes[1].toFixed(1)} MB at the 50th`);
    await context.close();
  }
  console.log('program      bytes of files   bytes sent   first frame cold / warm (median of 5)');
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
        for (const [file, headers] of first.files) {
          sent += statSync(join(site, file)).size;
          gzipped += statSync(join(site, headers['content-encoding'] === 'gzip' ? `${file}.gz` : file)).size;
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
