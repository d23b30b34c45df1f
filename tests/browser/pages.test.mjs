// SPDX-License-Identifier: GPL-2.0-or-later
// The site in Debian's chromium, headless: each program's page is loaded,
// played with real key events from its key script, and its canvas compared
// pixel for pixel with the native headless runner's frame of the same
// screen, scaled the same way; the tones the page scheduled are compared
// with the native --tones; PLONT.DAT survives a reload.
//
// node --test pages.test.mjs, with CGA_SITE (the built site), CGA_NATIVE_BIN
// (the native build's bin/) and CGA_SOURCE_DIR set. One web server serves
// every test.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, existsSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync, inflateSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

const site = process.env.CGA_SITE;
const nativeBin = process.env.CGA_NATIVE_BIN;
const source = process.env.CGA_SOURCE_DIR;
const chromium = ['/usr/lib/chromium/chromium', '/usr/bin/chromium'].find((p) => existsSync(p));
const kFrameWidth = 704;
const kFrameHeight = 240;
const kFrameSeconds = (912 * 262) / 14318181.818;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let server;
let address;
let browser;
let scratch;
let served;

before(async () => {
  assert.ok(site && nativeBin && source, 'CGA_SITE, CGA_NATIVE_BIN and CGA_SOURCE_DIR are needed');
  assert.ok(chromium, 'chromium is not installed');
  scratch = mkdtempSync(join(tmpdir(), 'cga-pages-'));
  // The site's own server (tools/site.sh's), which sends files compressed,
  // serving a copy of the site that a test may change (a new version).
  served = join(scratch, 'site');
  cpSync(site, served, { recursive: true });
  server = spawn('python3', ['-u', join(source, 'tools', 'site_server.py'), served, '0'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  address = await new Promise((resolve, reject) => {
    let said = '';
    server.stdout.on('data', (chunk) => {
      said += chunk;
      const port = /port (\d+)/.exec(said);
      if (port) resolve(`http://127.0.0.1:${port[1]}/`);
    });
    server.on('exit', () => reject(new Error('the web server did not start')));
  });
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run',
    '--disable-sync', '--disable-quic', '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
    userDataDir: join(scratch, 'profile') });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// --- the native runner

function runNative(program, args, cwd) {
  const result = spawnSync(join(nativeBin, program), ['--frontend', 'headless', ...args], { cwd, encoding: 'utf8' });
  assert.ok(result.status === 0 || result.status === 3, `${program} ${args.join(' ')}: ${result.status} ${result.stderr}`);
  return result;
}

// The native frames of a screen at `seconds` and the next three blink
// phases of the cursor (8 frames each), or at the end when it ends itself.
function nativeFrames(program, keys, seconds) {
  const frames = [];
  for (let phase = 0; phase < 4; phase += 1) {
    const dir = mkdtempSync(join(scratch, `${program}-`));
    const picture = join(dir, 'frame.png');
    const args = ['--run-for', String(seconds + phase * 8 * kFrameSeconds), '--screenshot', picture];
    if (keys) args.push('--keys', join(source, keys));
    const result = runNative(program, args, dir);
    frames.push(readPng(picture));
    if (result.status === 0) break;  // ended: its last screen is all there is
  }
  return frames;
}

// An 8-bit RGB or RGBA PNG, not interlaced (as the runner and the browser
// write them): its size and 0xRRGGBB pixels.
function decodePng(bytes) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'eight bits a sample');
      assert.ok(body[9] === 2 || body[9] === 6, 'an RGB or RGBA picture');
      assert.equal(body[12], 0, 'not interlaced');
      channels = body[9] === 2 ? 3 : 4;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x += 1) {
      const value = raw[y * (stride + 1) + 1 + x];
      const left = x >= channels ? rows[y * stride + x - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const corner = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - corner);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      rows[y * stride + x] = (value + predicted) & 0xff;
    }
  }
  const pixels = new Uint32Array(width * height);
  for (let i = 0; i < pixels.length; i += 1) {
    pixels[i] = (rows[i * channels] << 16) | (rows[i * channels + 1] << 8) | rows[i * channels + 2];
  }
  return { width, height, pixels };
}

// The runner's frame: 704 x 240 pixels.
function readPng(path) {
  const png = decodePng(readFileSync(path));
  assert.equal(png.width, kFrameWidth);
  assert.equal(png.height, kFrameHeight);
  return png.pixels;
}

// --- the window's sharp scaling (services/display/sharp_scale.cpp), for the expected canvas

function fitPicture(width, height) {
  let w = width;
  let h = height;
  if (width * 576 <= height * 704) h = Math.min(Math.max(Math.round((width * 576) / 704), 1), height);
  else w = Math.min(Math.max(Math.round((height * 704) / 576), 1), width);
  return { x: Math.trunc((width - w) / 2), y: Math.trunc((height - h) / 2), width: w, height: h,
    prescaleX: Math.max(1, Math.ceil(w / kFrameWidth)), prescaleY: Math.max(1, Math.ceil(h / kFrameHeight)) };
}

function taps(picture, frame, prescale) {
  const out = [];
  const enlarged = frame * prescale;
  for (let i = 0; i < picture; i += 1) {
    const p = ((i + 0.5) * enlarged) / picture - 0.5;
    let t0 = Math.floor(p);
    let f = p - t0;
    if (t0 < 0) {
      t0 = 0;
      f = 0;
    }
    const t1 = Math.min(t0 + 1, enlarged - 1);
    const tap = { a: Math.trunc(Math.min(t0, enlarged - 1) / prescale), b: Math.trunc(t1 / prescale), weight: 0 };
    tap.weight = tap.a === tap.b ? 0 : Math.round(f * 256);
    if (tap.weight === 256) {
      tap.a = tap.b;
      tap.weight = 0;
    }
    out.push(tap);
  }
  return out;
}

function blend(a, b, weight) {
  if (weight === 0 || a === b) return a;
  const keep = 256 - weight;
  const rb = Math.floor(((a & 0xff00ff) * keep + (b & 0xff00ff) * weight) / 256) & 0xff00ff;
  const g = Math.floor(((a & 0x00ff00) * keep + (b & 0x00ff00) * weight) / 256) & 0x00ff00;
  return rb | g;
}

// The frame as the canvas of `width` x `height` shows it: RGBA bytes.
function scaled(frame, width, height) {
  const layout = fitPicture(width, height);
  const across = taps(layout.width, kFrameWidth, layout.prescaleX);
  const down = taps(layout.height, kFrameHeight, layout.prescaleY);
  const rows = new Uint32Array(layout.width * kFrameHeight);
  for (let row = 0; row < kFrameHeight; row += 1) {
    for (let x = 0; x < layout.width; x += 1) {
      const t = across[x];
      rows[row * layout.width + x] = blend(frame[row * kFrameWidth + t.a], frame[row * kFrameWidth + t.b], t.weight);
    }
  }
  const out = Buffer.alloc(width * height * 4);
  for (let i = 3; i < out.length; i += 4) out[i] = 255;  // black bars
  for (let y = 0; y < layout.height; y += 1) {
    const t = down[y];
    for (let x = 0; x < layout.width; x += 1) {
      const p = blend(rows[t.a * layout.width + x], rows[t.b * layout.width + x], t.weight);
      const at = ((layout.y + y) * width + layout.x + x) * 4;
      out[at] = p >> 16;
      out[at + 1] = (p >> 8) & 0xff;
      out[at + 2] = p & 0xff;
    }
  }
  return out;
}

// --- the page

// Opens a program's page and waits for its first frame. `click`: a click
// on the picture starts the sound, as a person's would; `viewport`: the
// screen's size (and touch); `before`: run in the page before its scripts;
// `context`: a browser context of its own (its own storage).
async function openPage(program, query = '', { click = true, viewport = { width: 900, height: 760 }, before, context } = {}) {
  const page = await (context || browser).newPage();
  await page.setViewport(viewport);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(`${address}${program}.html${query}`);
  await page.waitForFunction(() => window.cgaPage && window.cgaPage.firstFrameAt !== null, { timeout: 60000 });
  if (click) await page.mouse.click(Math.floor(viewport.width / 2), Math.floor(viewport.height / 2));
  return page;
}

const kKeyNames = { SPACE: 'Space', ENTER: 'Enter', ESC: 'Escape', TAB: 'Tab', BACKSPACE: 'Backspace', UP: 'ArrowUp',
  DOWN: 'ArrowDown', LEFT: 'ArrowLeft', RIGHT: 'ArrowRight', HOME: 'Home', END: 'End', PGUP: 'PageUp',
  PGDN: 'PageDown', INS: 'Insert', DEL: 'Delete' };

async function waitForText(page, wanted, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const text = await page.evaluate(() => window.cgaPage.screenText());
    if (text.split('\n').some((row) => row.includes(wanted))) return;
    if (Date.now() > deadline) assert.fail(`"${wanted}" never showed; the screen:\n${text}`);
    await sleep(20);
  }
}

// Plays a key script of the runner's with real key events, at `speed`.
async function playScript(page, file, speed) {
  const lines = readFileSync(join(source, file), 'utf8').split('\n');
  // Keys on lines one after another reach the native runner at one moment
  // of machine time: here they are sent at once, not each after the last one
  // was answered, which on a loaded machine can take long enough for the
  // program to have moved on (TUMBRIX's ball, between its start and drop).
  let keys = [];
  const pressKeys = async () => {
    const batch = keys;
    keys = [];
    if (batch.length === 1) await pressKey(page, batch[0]);
    else if (batch.length > 1) await Promise.all(batch.flatMap((key) => [page.keyboard.down(key), page.keyboard.up(key)]));
  };
  for (const line of lines) {
    const command = line.replace(/#.*$/, '').trim();
    if (!command) continue;
    const [word, ...rest] = command.split(/\s+/);
    const argument = rest.join(' ');
    if (word === 'key') {
      if (kKeyNames[argument] || /^F\d+$/.test(argument)) keys.push(kKeyNames[argument] || argument);
      else if (argument.length === 1) keys.push(argument);
      else assert.fail(`no key ${argument} in this test's table`);
      continue;
    }
    await pressKeys();
    if (word === 'wait') await sleep((Number(argument) * 1000) / speed);
    else if (word === 'wait-text') await waitForText(page, JSON.parse(argument), 30000);
    else if (word === 'type') {
      for (const character of JSON.parse(argument)) {
        await page.keyboard.type(character);
        await sleep(50 / speed);
      }
    } else {
      assert.fail(`the pages' test plays no ${word}`);
    }
  }
  await pressKeys();
}

async function pressKey(page, key) {
  if (key.length === 1) await page.keyboard.type(key);
  else await page.keyboard.press(key);
}

// Waits until the canvas shows one of `frames` exactly; returns which. The
// canvas may be laid out again meanwhile (the bar wraps when a button
// appears): the frames are scaled again to its new size.
async function expectCanvas(page, frames, what) {
  let size = null;
  let best = Infinity;
  for (let layout = 0; layout < 5; layout += 1) {
    size = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
    const expected = frames.map((frame) => scaled(frame, size[0], size[1]).toString('base64'));
    const result = await page.evaluate(async (wanted, [width, height]) => {
      const decoded = wanted.map((text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));
      const canvas = document.getElementById('canvas');
      const context = canvas.getContext('2d');
      let fewest = Infinity;
      for (let attempt = 0; attempt < 40; attempt += 1) {
        if (canvas.width !== width || canvas.height !== height) return { match: -1, best: fewest, resized: true };
        const shown = context.getImageData(0, 0, canvas.width, canvas.height).data;
        for (let i = 0; i < decoded.length; i += 1) {
          let differ = 0;
          for (let j = 0; j < shown.length; j += 1) if (shown[j] !== decoded[i][j]) differ += 1;
          if (differ === 0) return { match: i };
          fewest = Math.min(fewest, differ);
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      return { match: -1, best: fewest };
    }, expected, size);
    if (result.match >= 0) return result.match;
    best = Math.min(best, result.best);
    if (!result.resized) break;
  }
  assert.fail(`${what}: the canvas (${size}) never showed the native frame; ${best} bytes differ at best`);
}

// --- the tests

const screens = [
  { program: 'tumbrix', keys: 'docs/tumbrix-title.keys', seconds: 5, speed: 1, wait: 'Ball-drop game.' },
  { program: 'glyphex', keys: 'docs/glyphex.keys', seconds: 10, speed: 2 },
  { program: 'hushlok', keys: 'docs/hushlok.keys', seconds: 30, speed: 4 },
  { program: 'plont', keys: 'docs/plont.keys', seconds: 10, speed: 2 },
  { program: 'grommelwick', keys: 'docs/grommelwick.keys', seconds: 20, speed: 2 },
  { program: 'palavis', keys: null, seconds: 1.0, speed: 1, wait: 'Press any key to quit!' },
  { program: 'murvane', keys: null, seconds: 200, speed: 25, ends: true },
];

for (const screen of screens) {
  test(`${screen.program}: the page's canvas is the native frame, sharp-scaled`, async () => {
    const frames = nativeFrames(screen.program, screen.keys, screen.seconds);
    const page = await openPage(screen.program, `?speed=${screen.speed}`);
    try {
      if (screen.keys && !screen.wait) await playScript(page, screen.keys, screen.speed);
      if (screen.wait) await waitForText(page, screen.wait, 15000);
      if (screen.ends) await page.waitForFunction(() => window.cgaPage.result !== null, { timeout: 60000 });
      await expectCanvas(page, frames, screen.program);
      assert.deepEqual(page.errors, []);
      console.log(`# ${screen.program}: first frame ${(await page.evaluate(() => window.cgaPage.firstFrameAt)).toFixed(0)} ms after the page was asked for`);
    } finally {
      await page.close();
    }
  });
}

test('palavis: a key ends it, and the page offers to run it again', async () => {
  const page = await openPage('palavis');
  try {
    await waitForText(page, 'Press any key to quit!', 15000);
    await page.keyboard.press('KeyK');
    await page.waitForFunction(() => window.cgaPage.result !== null, { timeout: 10000 });
    assert.deepEqual(await page.evaluate(() => window.cgaPage.result), { status: 0, report: '' });
    assert.equal(await page.$eval('#again', (button) => button.hidden), false);
    await page.click('#again');
    await page.waitForFunction(() => window.cgaPage.runs === 2 && window.cgaPage.result === null &&
      window.cgaPage.screenText().includes('Press any key to quit!'), { timeout: 15000 });
  } finally {
    await page.close();
  }
});

function parseTones(text) {
  return text.trim().split('\n').filter(Boolean).map((line) => {
    const [start, hertz, length] = line.split(' ').map(Number);
    return { start, hertz, length };
  });
}

test('tumbrix: the tones scheduled in the page are the native --tones', async () => {
  const speed = 4;
  const dir = mkdtempSync(join(scratch, 'tones-'));
  runNative('tumbrix', ['--keys', join(source, 'tests/browser/tumbrix-tones.keys'), '--run-for', '40', '--tones', join(dir, 'tones')], dir);
  const native = parseTones(readFileSync(join(dir, 'tones'), 'utf8'));
  const page = await openPage('tumbrix', `?speed=${speed}`);
  try {
    await playScript(page, 'tests/browser/tumbrix-tones.keys', speed);
    const { tones, state, output } = await page.evaluate(() => ({ tones: window.cgaPage.tones,
      state: window.cgaPage.audioState(), output: window.cgaPage.outputLatency() }));
    assert.ok(tones.length >= 12, `only ${tones.length} tones`);
    assert.ok(native.length >= tones.length);
    // The same tones; their starts the same but for the moment the keys
    // arrived (a person's, not the script's).
    let shifted = 0;
    for (let i = 0; i < tones.length; i += 1) {
      const shown = native[i];
      assert.equal(Number(tones[i].hertz.toPrecision(6)), shown.hertz, `tone ${i}`);
      assert.ok(Math.abs(tones[i].length - shown.length) < 1e-6, `tone ${i}'s length`);
      if (i > 0) {
        const gap = tones[i].start - tones[i - 1].start;
        const nativeGap = shown.start - native[i - 1].start;
        if (Math.abs(gap - nativeGap) > 2e-6) shifted += 1;
      }
    }
    assert.ok(shifted <= 1, `${shifted} gaps between tones differ from native`);
    // Scheduled in Web Audio: on time (within a frame of machine time) and
    // little ahead of the moment they were made (the page's part of the
    // latency; the output adds its own).
    assert.equal(state, 'running');
    const scheduled = tones.filter((tone) => tone.at !== null);
    assert.ok(scheduled.length >= 12, `${scheduled.length} tones scheduled`);
    const latencies = scheduled.map((tone) => tone.latency);
    console.log(`# tumbrix: ${scheduled.length} tones scheduled, latency ${(Math.min(...latencies) * 1000).toFixed(1)} to ${(Math.max(...latencies) * 1000).toFixed(1)} ms, of which the output's ${(output * 1000).toFixed(1)} ms`);
    for (const tone of scheduled) {
      const late = (tone.at - scheduled[0].at) - (tone.start - scheduled[0].start) / speed;
      assert.ok(Math.abs(late) < kFrameSeconds, `a tone ${late} s off its machine time`);
      assert.ok(tone.ahead < 0.05, `a tone scheduled ${tone.ahead} s ahead`);
    }
  } finally {
    await page.close();
  }
});

// --- the keys of the page's run: downloaded, replayed natively and on the page

// The page's downloads go into `dir`; returns a function that waits for the
// next file whose name matches `pattern` and gives its path.
async function downloadsInto(page, dir) {
  const client = await page.createCDPSession();
  await client.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  return async (pattern, timeoutMs = 15000) => {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = readdirSync(dir).find((file) => pattern.test(file));
      if (found) return join(dir, found);
      if (Date.now() > deadline) assert.fail(`no download matching ${pattern} in ${dir}`);
      await sleep(50);
    }
  };
}

// The native replay of a key script: its screen's text, tones and status.
function replayNatively(program, keys, dir) {
  const result = runNative(program, ['--keys', keys, '--dump-text', join(dir, 'screen.txt'), '--tones', join(dir, 'tones')], dir);
  return { status: result.status, text: readFileSync(join(dir, 'screen.txt'), 'utf8'),
    tones: parseTones(readFileSync(join(dir, 'tones'), 'utf8')) };
}

// The page's screen and tones against a native replay's: the same text and
// the same tones at the same machine moments (the tone log's microseconds).
async function expectSameRun(page, native, what) {
  const { text, tones } = await page.evaluate(() => ({ text: window.cgaPage.screenText(), tones: window.cgaPage.tones }));
  assert.equal(native.text, text, `${what}: the screens differ`);
  assert.equal(tones.length, native.tones.length, `${what}: ${tones.length} tones in the page, ${native.tones.length} natively`);
  for (let i = 0; i < tones.length; i += 1) {
    assert.ok(Math.abs(tones[i].start - native.tones[i].start) < 1e-6, `${what}: tone ${i} at ${tones[i].start}, natively ${native.tones[i].start}`);
    assert.equal(Number(tones[i].hertz.toPrecision(6)), native.tones[i].hertz, `${what}: tone ${i}'s pitch`);
    assert.ok(Math.abs(tones[i].length - native.tones[i].length) < 1e-6, `${what}: tone ${i}'s length`);
  }
}

// Waits until the page has made no new tone for `quietMs`.
async function untilQuiet(page, quietMs, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  let count = -1;
  for (;;) {
    const now = await page.evaluate(() => window.cgaPage.tones.length);
    if (now === count) return;
    if (Date.now() > deadline) assert.fail(`the page still makes tones (${now})`);
    count = now;
    await sleep(quietMs);
  }
}

test('tumbrix: the keys downloaded from the page replay natively to its screen and tones, and on the page', async () => {
  const dir = mkdtempSync(join(scratch, 'keys-'));
  const page = await openPage('tumbrix', '?speed=4');
  try {
    const downloaded = await downloadsInto(page, dir);
    await waitForText(page, '<Q> to quit', 30000);
    // Drops at uneven moments, each while the ball sweeps along row 2 (one
    // typed while it falls would wait in the buffer and drop the next ball
    // at once), until a game is over and its prompt waits.
    await page.keyboard.press('Space');
    const gaps = [230, 610, 170, 820, 90, 400, 560, 310, 700, 150, 450, 260];
    const screen = async () => (await page.evaluate(() => window.cgaPage.screenText())).split('\n');
    let over = false;
    for (let i = 0; i < 400 && !over; i += 1) {
      await sleep(gaps[i % gaps.length]);
      const rows = await screen();
      over = rows.some((row) => row.includes('Game Over'));
      if (!over && rows[1].includes('*')) await page.keyboard.press('Space');
    }
    assert.ok(over, 'no game ended');
    await untilQuiet(page, 400);
    await waitForText(page, 'or <Q> to quit.', 10000);
    // The keys so far: they stop where the page stands, at its prompt.
    await page.click('#keys');
    const keys = await downloaded(/^tumbrix-.*\.keys$/);
    const script = readFileSync(keys, 'utf8');
    assert.match(script, /^# TUMBRIX 1\.0: the keys of a run/);
    assert.match(script, /\n# downloaded from the page at \d+\.\d{6}\nat \d+\.\d{6}\nstop\n$/);
    const native = replayNatively('tumbrix', keys, dir);
    assert.equal(native.status, 3);
    assert.ok(native.tones.length >= 10, `only ${native.tones.length} tones`);
    await expectSameRun(page, native, 'played in the page');

    // The same file chosen with the replay button runs again on the page.
    const input = await page.$('#replay-file');
    await input.uploadFile(keys);
    await page.waitForFunction(() => window.cgaPage.runs === 2 && window.cgaPage.result !== null, { timeout: 120000 });
    assert.deepEqual(await page.evaluate(() => window.cgaPage.result), { status: 3, report: '' });
    await expectSameRun(page, native, 'replayed in the page');
  } finally {
    await page.close();
  }
});

test('glyphex: a run to its end downloads keys that end with it; a script dropped on the page replays', async () => {
  const dir = mkdtempSync(join(scratch, 'keys-'));
  const page = await openPage('glyphex', '?speed=2');
  try {
    const downloaded = await downloadsInto(page, dir);
    await playScript(page, 'docs/glyphex.keys', 2);
    for (const [keys, gap] of [['0', 0], ['Enter', 600], ['1', 0], ['Enter', 700], ['KeyB', 330], ['F3', 170], ['Escape', 900], ['3', 210], ['Enter', 0]]) {
      if (keys.length === 1) await page.keyboard.type(keys);
      else await page.keyboard.press(keys);
      await sleep(gap);
    }
    await page.waitForFunction(() => window.cgaPage.result !== null, { timeout: 30000 });
    assert.deepEqual(await page.evaluate(() => window.cgaPage.result), { status: 0, report: '' });
    await page.click('#keys');
    const keys = await downloaded(/^glyphex-.*\.keys$/);
    assert.match(readFileSync(keys, 'utf8'), /\n# the program ended at \d+\.\d{6}\n$/);
    const native = replayNatively('glyphex', keys, dir);
    assert.equal(native.status, 0);
    await expectSameRun(page, native, 'played in the page');

    // A script written by hand, dropped on the page.
    const script = 'at 1.5\nkey 1\nkey ENTER\nat 2.25\nkey F1\nat 2.400001\nkey ESC\nat 3\nkey 3\nkey ENTER\n';
    const mine = join(dir, 'mine.keys');
    writeFileSync(mine, script);
    const expected = replayNatively('glyphex', mine, dir);
    await page.evaluate((text) => {
      const data = new DataTransfer();
      data.items.add(new File([text], 'mine.keys', { type: 'text/plain' }));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, script);
    await page.waitForFunction(() => window.cgaPage.runs === 2 && window.cgaPage.result !== null, { timeout: 30000 });
    assert.deepEqual(await page.evaluate(() => window.cgaPage.result), { status: 0, report: '' });
    assert.equal(await page.evaluate(() => window.cgaPage.replaying), 'mine.keys');
    await expectSameRun(page, expected, 'dropped on the page');
  } finally {
    await page.close();
  }
});

test('plont: PLONT.DAT is kept in the browser and survives a reload', async () => {
  const dir = mkdtempSync(join(scratch, 'plont-'));
  runNative('plont', ['--keys', join(source, 'docs/plont.keys'), '--run-for', '10'], dir);
  const native = readFileSync(join(dir, 'PLONT.DAT'));
  const page = await openPage('plont', '?speed=2');
  try {
    await playScript(page, 'docs/plont.keys', 2);
    await page.waitForSelector('#download:not([hidden])', { timeout: 10000 });
    await page.reload();
    await page.waitForFunction(() => window.cgaPage && window.cgaPage.firstFrameAt !== null, { timeout: 15000 });
    assert.deepEqual(await page.evaluate(() => window.cgaPage.keptFiles), ['PLONT.DAT']);
    const kept = await page.evaluate(() => Array.from(window.cgaPage.module.FS.readFile('/data/PLONT.DAT')));
    assert.deepEqual(Buffer.from(kept), native);
  } finally {
    await page.close();
  }
});

// Types text as the browser's paste does.
async function paste(page, text) {
  await page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  }, text);
}

test('grommelwick: pasted text is typed; the screenshot button saves the screen as a 4:3 PNG', async () => {
  const frames = nativeFrames('grommelwick', 'docs/grommelwick.keys', 20);
  const page = await openPage('grommelwick', '?speed=2');
  try {
    await waitForText(page, 'Enter Message ?', 15000);
    await paste(page, 'Grommel\r\n');
    await waitForText(page, 'Magnification ? ', 15000);
    await paste(page, '4\n');
    await expectCanvas(page, frames, 'grommelwick, pasted');
    // What the page saves: the link it would click, caught.
    await page.evaluate(() => {
      window.saved = [];
      HTMLAnchorElement.prototype.click = function keep() {
        window.saved.push([this.download, this.href]);
      };
    });
    await page.click('#screenshot');
    await page.waitForFunction(() => window.saved.length > 0, { timeout: 10000 });
    const [name, bytes] = await page.evaluate(async () => {
      const [fileName, href] = window.saved[0];
      return [fileName, Array.from(new Uint8Array(await (await fetch(href)).arrayBuffer()))];
    });
    assert.match(name, /^grommelwick-\d{8}-\d{6}\.png$/);
    const shot = decodePng(Buffer.from(bytes));
    assert.deepEqual([shot.width, shot.height], [1408, 1152]);
    const same = frames.some((frame) => {
      const expected = scaled(frame, 1408, 1152);
      for (let i = 0; i < shot.pixels.length; i += 1) {
        const p = shot.pixels[i];
        if (expected[i * 4] !== p >> 16 || expected[i * 4 + 1] !== ((p >> 8) & 0xff) || expected[i * 4 + 2] !== (p & 0xff)) return false;
      }
      return true;
    });
    assert.ok(same, 'the screenshot is not the native frame, sharp-scaled to 1408x1152');
  } finally {
    await page.close();
  }
});

test('tumbrix: the machine stands still while the page is hidden', async () => {
  // The title stays 10 s of machine time: 2.5 s at speed 4, unless the
  // page is hidden for 3 s of them.
  const page = await openPage('tumbrix', '?speed=4');
  try {
    const started = Date.now();
    const hide = (hidden) => page.evaluate((value) => {
      Object.defineProperty(document, 'hidden', { value, configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await hide(true);
    await sleep(3000);
    const text = await page.evaluate(() => window.cgaPage.screenText());
    assert.ok(!text.includes('<Q> to quit'), 'the title went on while hidden');
    await hide(false);
    await waitForText(page, '<Q> to quit', 15000);
    assert.ok(Date.now() - started > 4500, 'the title was shorter than its 2.5 s plus the 3 s hidden');
  } finally {
    await page.close();
  }
});

test('touch screens: a row of the keys the program reads', async () => {
  const page = await openPage('plont', '?touch=1&speed=2');
  try {
    assert.deepEqual(await page.$$eval('#touch button', (buttons) => buttons.map((b) => b.textContent)), ['space']);
    await waitForText(page, 'Press space bar to continue...', kWaitMs);
    await page.click('#touch button');
    await waitForText(page, 'Plonted back', kWaitMs);
  } finally {
    await page.close();
  }
  const tumbrix = await openPage('tumbrix', '?touch=1');
  try {
    assert.deepEqual(await tumbrix.$$eval('#touch button', (buttons) => buttons.map((b) => b.textContent)), ['space', 'Q']);
  } finally {
    await tumbrix.close();
  }
});

test('the index shows the seven programs, each linked to its page', async () => {
  const page = await browser.newPage();
  try {
    await page.goto(address);
    const links = await page.$$eval('.programs a', (all) => all.map((a) => [a.getAttribute('href'), a.querySelector('img').naturalWidth]));
    assert.deepEqual(links.map(([href]) => href), ['tumbrix.html', 'glyphex.html', 'hushlok.html', 'plont.html',
      'grommelwick.html', 'murvane.html', 'palavis.html']);
    for (const [href, width] of links) assert.ok(width > 0, `${href}'s picture did not load`);
  } finally {
    await page.close();
  }
});

// --- keyboard-only use
//
// The program runs in real time beside the test, and a loaded machine can
// take seconds to answer: every effect of a key is waited for (focus,
// labels and saves included), with a deadline long enough for that, and a
// failure says what was awaited and what the page showed.

const kWaitMs = 60000;

// What has the focus: its id, or its tag.
const focused = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);

// What the keyboard tests look at, for their messages.
function pageState(page) {
  return page.evaluate(() => {
    const shown = (id) => {
      const element = document.getElementById(id);
      return !element ? 'none' : element.hidden ? 'hidden' : element.textContent;
    };
    return { focus: document.activeElement.id || document.activeElement.tagName, sound: shown('sound'),
      mute: shown('mute'), again: shown('again'), download: shown('download'), forget: shown('forget'),
      saved: window.saved, help: document.getElementById('help').open,
      fullscreen: document.fullscreenElement && (document.fullscreenElement.id || document.fullscreenElement.tagName),
      runs: window.cgaPage.runs, result: window.cgaPage.result, status: document.getElementById('status').textContent };
  }).then((state) => JSON.stringify(state), (error) => `(unreadable: ${error.message})`);
}

// Waits until `predicate(arg)` holds in the page; else fails with `what`
// and the page's state.
async function until(page, what, predicate, arg, timeoutMs = kWaitMs) {
  try {
    await page.waitForFunction(predicate, { timeout: timeoutMs, polling: 50 }, arg);
  } catch (error) {
    if (error.name !== 'TimeoutError') throw error;
    assert.fail(`${what}: not so after ${timeoutMs / 1000} s; the page: ${await pageState(page)}`);
  }
}

const untilFocus = (page, id, what) => until(page, `${what}: the focus on #${id}`,
  (wanted) => (document.activeElement.id || document.activeElement.tagName) === wanted, id);

// Presses Tab until `id` has the focus (at most `limit` times), each press
// waited for. Tab from the screen is the program's: never pressed there.
async function tabTo(page, id, limit = 12) {
  for (let i = 0; i < limit; i += 1) {
    const now = await focused(page);
    if (now === id) return;
    assert.notEqual(now, 'canvas', `on the way to #${id} by Tab, the focus is on the screen, whose Tab is the program's`);
    await page.keyboard.press('Tab');
    await until(page, `Tab from #${now} on the way to #${id}: the focus moved`,
      (was) => (document.activeElement.id || document.activeElement.tagName) !== was, now);
  }
  assert.fail(`Tab never reached #${id}; the page: ${await pageState(page)}`);
}

async function chord(page, ...keys) {
  for (const key of keys) await page.keyboard.down(key);
  for (const key of [...keys].reverse()) await page.keyboard.up(key);
}

// Ctrl+Shift+O, and the focus where it takes it (from the screen to the
// bar's first control, from anywhere else to the screen).
async function leaveKey(page, to, what) {
  await chord(page, 'Control', 'Shift', 'KeyO');
  await untilFocus(page, to, `${what}: Ctrl+Shift+O`);
}

// The keys that reached the program so far (the key lines of the run's
// key script), once the machine has gone on a tenth of a second past the
// moment it is asked: a key the page took before then has been delivered.
async function keysReached(page, what) {
  const now = await page.evaluate(() => window.cgaPage.keysScript());
  const at = /# downloaded from the page at (\d+\.\d+)/.exec(now);
  assert.ok(at, `${what}: the run's keys end in no moment (has it ended?):\n${now}`);
  await until(page, `${what}: the machine went on past ${at[1]} s`, (since) => {
    const later = /# downloaded from the page at (\d+\.\d+)/.exec(window.cgaPage.keysScript());
    return later !== null && Number(later[1]) > since + 0.1;
  }, Number(at[1]));
  const script = await page.evaluate(() => window.cgaPage.keysScript());
  return script.split('\n').filter((line) => /^(key|code|type) /.test(line));
}

// Fails when any key reached the program so far.
async function assertNoKeysReached(page, what) {
  const keys = await keysReached(page, what);
  assert.deepEqual(keys, [], `${what}: no key should have reached the program, but these did: ${JSON.stringify(keys)}`);
}

// Catches what the page saves (the link it would click).
async function catchSaves(page) {
  await page.evaluate(() => {
    window.saved = [];
    HTMLAnchorElement.prototype.click = function keep() {
      if (this.download) window.saved.push(this.download);
    };
  });
}

test('keyboard only: the screen takes the keys, Ctrl+Shift+O leaves it, every control works with Enter and Space', async () => {
  const page = await openPage('palavis', '', { click: false });
  try {
    await waitForText(page, 'Press any key to quit!', kWaitMs);
    // The screen has the focus from the start, with a ring to show it.
    await untilFocus(page, 'canvas', 'at the start');
    const ring = await page.$eval('#canvas', (canvas) => [getComputedStyle(canvas).outlineStyle, parseFloat(getComputedStyle(canvas).outlineWidth)]);
    assert.notEqual(ring[0], 'none', 'the focused screen shows no ring');
    assert.ok(ring[1] >= 2, `a ring of ${ring[1]} px, not 2 or more`);
    // The page lists its keys.
    const listed = await page.$$eval('#help-keys dt', (terms) => terms.map((t) => t.textContent));
    for (const key of ['Ctrl+Shift+O', 'Ctrl+Shift+M', 'F11, Alt+Enter', 'Ctrl+Shift+S', 'Ctrl+Shift+A']) {
      assert.ok(listed.includes(key), `${key} is not listed: ${listed}`);
    }
    // Tab is the program's there (PALAVIS ends at any key, Tab too, later).
    // Out to the controls and along them, in the bar's order, back to the
    // screen. The first key started the sound: "mute" takes the place of
    // "click for sound" once that key is released.
    await leaveKey(page, 'home', 'out of the screen');
    await until(page, 'after the first key, "mute" in place of "click for sound"',
      () => document.getElementById('sound').hidden && !document.getElementById('mute').hidden);
    const order = [];
    for (let i = 0; i < 8; i += 1) {
      const was = await focused(page);
      await page.keyboard.press('Tab');
      await until(page, `Tab from #${was}: the focus moved`, (from) => (document.activeElement.id || document.activeElement.tagName) !== from, was);
      order.push(await focused(page));
      if (order.at(-1) === 'canvas') break;
    }
    const bar = ['mute', 'fullscreen', 'screenshot', 'keys', 'replay', 'SUMMARY', 'canvas'];
    assert.deepEqual(order, bar, `the order of Tab along the bar: ${order}, not ${bar}`);
    // On a control, Enter and Space press it and never reach the program.
    await catchSaves(page);
    const cases = [
      ['mute', () => document.getElementById('mute').textContent, ['unmute', 'mute']],
      ['screenshot', () => window.saved.length, [1, 2]],
      ['keys', () => window.saved.length, [3, 4]],
      ['SUMMARY', () => document.getElementById('help').open, [true, false]],
    ];
    for (const [id, read, after] of cases) {
      await leaveKey(page, 'home', `before #${id}`);  // out of the screen, then along
      await tabTo(page, id);
      for (const [i, key] of ['Enter', 'Space'].entries()) {
        await page.keyboard.press(key);
        await until(page, `${key} on #${id}: ${read.toString().replace(/^\(\) => /, '')} is ${JSON.stringify(after[i])}`,
          ([source, wanted]) => JSON.stringify((0, eval)(source)()) === wanted, [read.toString(), JSON.stringify(after[i])]);
      }
      await untilFocus(page, id, `after Enter and Space on #${id}`);
      await tabTo(page, 'canvas');
    }
    await assertNoKeysReached(page, 'Enter and Space on the controls');
    // Full screen, by Enter and by Space, shows the picture and gives it the
    // keys (the bar is not shown); F11 leaves it.
    for (const key of ['Enter', 'Space']) {
      await leaveKey(page, 'home', `before full screen by ${key}`);
      await tabTo(page, 'fullscreen');
      await page.keyboard.press(key);
      await until(page, `${key} on #fullscreen: the player in full screen`,
        () => document.fullscreenElement !== null && document.fullscreenElement.id === 'player');
      await untilFocus(page, 'canvas', `in full screen by ${key}`);
      await page.keyboard.press('F11');
      await until(page, `F11 in full screen by ${key}: out of it`, () => document.fullscreenElement === null);
      await untilFocus(page, 'canvas', `out of full screen by ${key}`);
    }
    await assertNoKeysReached(page, 'full screen and back');
    // The page's keys work from the screen too.
    await chord(page, 'Control', 'Shift', 'KeyM');
    await until(page, 'Ctrl+Shift+M from the screen: "unmute"', () => document.getElementById('mute').textContent === 'unmute');
    await chord(page, 'Control', 'Shift', 'KeyS');
    await until(page, 'Ctrl+Shift+S from the screen: a fifth save', () => window.saved.length === 5);
    await untilFocus(page, 'canvas', 'after the page\'s keys from the screen');
    await assertNoKeysReached(page, 'the page\'s keys from the screen');
    const early = await page.evaluate(() => window.cgaPage.result);
    assert.equal(early, null, `PALAVIS should run until a key of its own, but ended: ${JSON.stringify(early)}`);
    // Keys in the screen reach the program: Tab ends PALAVIS; "run again"
    // is pressed with Enter, with Space, and with its key from the screen.
    await page.keyboard.press('Tab');
    await until(page, 'Tab in the screen: PALAVIS ended', () => window.cgaPage.result !== null);
    for (const [runs, how] of [[2, 'Enter'], [3, 'Space'], [4, 'key']]) {
      if (how === 'key') {
        await untilFocus(page, 'canvas', 'before Ctrl+Shift+A');
        await chord(page, 'Control', 'Shift', 'KeyA');
      } else {
        await leaveKey(page, 'home', `before run again by ${how}`);
        await tabTo(page, 'again');
        await page.keyboard.press(how);
      }
      await until(page, `run again by ${how}: run ${runs} shows its screen`, (n) => window.cgaPage.runs === n &&
        window.cgaPage.result === null && window.cgaPage.screenText().includes('Press any key to quit!'), runs, 2 * kWaitMs);
      // The new run has the keys.
      await untilFocus(page, 'canvas', `after run again by ${how}`);
      // The page's key for "run again" does nothing while the program runs.
      await chord(page, 'Control', 'Shift', 'KeyA');
      await assertNoKeysReached(page, `Ctrl+Shift+A in run ${runs}`);
      const still = await page.evaluate(() => [window.cgaPage.runs, window.cgaPage.result]);
      assert.deepEqual(still, [runs, null], `Ctrl+Shift+A while run ${runs} runs should do nothing; [runs, result] are ${JSON.stringify(still)}`);
      await page.keyboard.press('KeyK');
      await until(page, `K in run ${runs}: PALAVIS ended`, () => window.cgaPage.result !== null);
    }
    assert.deepEqual(page.errors, [], `errors in the page: ${page.errors}`);
  } finally {
    await page.close();
  }
});

test('keyboard only: "← all programs" is followed with Enter and with Space', async () => {
  for (const key of ['Enter', 'Space']) {
    const page = await openPage('tumbrix', '', { click: false });
    try {
      await leaveKey(page, 'home', `before ${key} on the link`);
      await Promise.all([page.waitForNavigation({ timeout: kWaitMs }), page.keyboard.press(key)]);
      assert.match(page.url(), /\/index\.html$/, `${key} on the link should lead to index.html, not ${page.url()}`);
    } finally {
      await page.close();
    }
  }
});

// Waits until the browser's storage holds PLONT.DAT as `size` bytes, or
// (size null) holds no PLONT.DAT: the page copies the files there in the
// background, and a reload before it is done would find the old ones.
async function untilStored(page, size, what) {
  await until(page, `${what}: PLONT.DAT ${size === null ? 'gone from' : `of ${size} bytes in`} the browser's storage`, (wanted) => new Promise((resolve) => {
    const open = indexedDB.open('/data');
    open.onerror = () => resolve(false);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) {
        db.close();
        resolve(false);
        return;
      }
      const get = db.transaction('FILE_DATA').objectStore('FILE_DATA').get('/data/PLONT.DAT');
      get.onsuccess = () => {
        db.close();
        const entry = get.result;
        resolve(wanted === null ? entry === undefined : !!(entry && entry.contents && entry.contents.length === wanted));
      };
      get.onerror = () => {
        db.close();
        resolve(false);
      };
    };
  }), size);
}

test('keyboard only: PLONT.DAT is downloaded and forgotten from the keyboard', async () => {
  const page = await openPage('plont', '?speed=2', { click: false });
  try {
    await playScript(page, 'docs/plont.keys', 2);
    await until(page, 'PLONT.DAT written: its download offered', () => !document.getElementById('download').hidden);
    const listed = await page.$$eval('#help-keys dt', (terms) => terms.map((t) => t.textContent));
    assert.ok(listed.includes('Ctrl+Shift+D'), `Ctrl+Shift+D is not listed: ${listed}`);
    await catchSaves(page);
    await chord(page, 'Control', 'Shift', 'KeyD');
    await until(page, 'Ctrl+Shift+D: a save', () => window.saved.length === 1);
    await leaveKey(page, 'home', 'out of the screen');
    await tabTo(page, 'download');
    await page.keyboard.press('Enter');
    await until(page, 'Enter on #download: a second save', () => window.saved.length === 2);
    await page.keyboard.press('Space');
    await until(page, 'Space on #download: a third save', () => window.saved.length === 3);
    const saved = await page.evaluate(() => window.saved);
    assert.deepEqual(saved, ['PLONT.DAT', 'PLONT.DAT', 'PLONT.DAT'], `three saves of PLONT.DAT, not ${JSON.stringify(saved)}`);
    // Forgotten by Enter; written again by the next run, forgotten by Space.
    await tabTo(page, 'forget');
    await page.keyboard.press('Enter');
    await until(page, 'Enter on #forget: no download offered', () => document.getElementById('download').hidden);
    await tabTo(page, 'canvas');
    await page.keyboard.press('Space');
    await until(page, 'Space in the screen: PLONT ended', () => window.cgaPage.result !== null);
    await chord(page, 'Control', 'Shift', 'KeyA');
    await until(page, 'Ctrl+Shift+A: a new run wrote PLONT.DAT', () => window.cgaPage.runs === 2 &&
      !document.getElementById('forget').hidden, undefined, 2 * kWaitMs);
    await leaveKey(page, 'home', 'out of the screen again');
    await tabTo(page, 'forget');
    await page.keyboard.press('Space');
    await until(page, 'Space on #forget: no download offered', () => document.getElementById('download').hidden);
    const folder = await page.evaluate(() => window.cgaPage.module.FS.readdir('/data'));
    assert.ok(!folder.includes('PLONT.DAT'), `PLONT.DAT should be forgotten, but /data holds ${folder}`);
    // Forgotten in the storage too: a reload finds nothing kept.
    await untilStored(page, null, 'forgotten');
    await page.reload();
    await page.waitForFunction(() => window.cgaPage && window.cgaPage.firstFrameAt !== null, { timeout: kWaitMs });
    const kept = await page.evaluate(() => window.cgaPage.keptFiles);
    assert.deepEqual(kept, [], `after the reload nothing should be kept, but ${kept} is`);
  } finally {
    await page.close();
  }
});

// --- the keys a browser keeps for itself, and the sound muted

test('glyphex: F5 and Ctrl+R reach the program from the screen; the page is not reloaded', async () => {
  // GLYPHEX's first demonstration shows the codes of every key: F5 has no
  // character, and comes as 0 and its scan code, 63 (3Fh); Ctrl+R is code 18.
  const dir = mkdtempSync(join(scratch, 'f5-'));
  const toDemo = 'wait-text "Enter (1 or 2) and press <ENTER> :-> "\ntype "1"\nkey ENTER\nwait-text "Press <ESC> key to return to menu."\n';
  const native = {};
  for (const [name, script] of [['F5', `${toDemo}key F5\n`], ['Ctrl+R', `${toDemo}key F5\nwait 0.5\nkey CTRL-R\n`]]) {
    const file = join(dir, `${name}.keys`);
    writeFileSync(file, script);
    const result = runNative('glyphex', ['--keys', file, '--run-for', '30', '--dump-text', join(dir, 'screen.txt')], dir);
    assert.equal(result.status, 3, `the native run of ${name}`);
    native[name] = readFileSync(join(dir, 'screen.txt'), 'utf8');
  }
  assert.ok(native.F5.includes('ASC (" ?") =  0  63'), `natively, F5 gives no 0 and 63:\n${native.F5}`);
  assert.ok(native['Ctrl+R'].includes('=  18'), `natively, Ctrl+R gives no 18:\n${native['Ctrl+R']}`);

  const page = await openPage('glyphex');
  try {
    // What the browser made of each key once every handler had it (the
    // last listener, the window's bubbling one), and a mark that a reload
    // would wipe.
    await page.evaluate(() => {
      window.notReloaded = true;
      window.keydowns = [];
      window.addEventListener('keydown', (event) => window.keydowns.push([event.key, event.ctrlKey, event.defaultPrevented]));
    });
    await waitForText(page, 'Enter (1 or 2) and press <ENTER> :-> ', kWaitMs);
    await page.keyboard.type('1');
    await page.keyboard.press('Enter');
    await waitForText(page, 'Press <ESC> key to return to menu.', kWaitMs);
    for (const [name, press, shown] of [['F5', () => page.keyboard.press('F5'), 'ASC (" ?") =  0  63'],
      ['Ctrl+R', () => chord(page, 'Control', 'KeyR'), 'ASC ("↕") =  18']]) {
      await untilFocus(page, 'canvas', `before ${name}`);
      await press();
      await waitForText(page, shown, kWaitMs);
      const state = await page.evaluate(() => ({ text: window.cgaPage.screenText(), mark: window.notReloaded === true,
        runs: window.cgaPage.runs, keydowns: window.keydowns }));
      assert.ok(state.mark && state.runs === 1, `${name} reloaded the page (mark ${state.mark}, run ${state.runs})`);
      assert.equal(state.text, native[name], `${name}: the page's screen should be the native one:\n${native[name]}\nbut is:\n${state.text}`);
    }
    // Each was kept from the browser (its default prevented), not let through
    // for the program to see on the way.
    const keydowns = await page.evaluate(() => window.keydowns);
    for (const [key, ctrl] of [['F5', false], ['r', true]]) {
      const seen = keydowns.find(([k, c]) => k === key && c === ctrl);
      assert.ok(seen, `no keydown of ${key} seen: ${JSON.stringify(keydowns)}`);
      assert.equal(seen[2], true, `the keydown of ${ctrl ? 'Ctrl+' : ''}${key} was left to the browser`);
    }
    assert.equal(page.url(), `${address}glyphex.html`, `the page moved to ${page.url()}`);
    assert.deepEqual(page.errors, [], `errors in the page: ${page.errors}`);
  } finally {
    await page.close();
  }
});

// Listens to what the page sends to the speakers: whatever is connected
// to the audio context's output is also connected to a worklet of the
// audio thread, which sees every sample and keeps the loudest.
// `heard.ask('reset')` starts it again, `heard.ask('peak')` gives it: the
// audio thread answers between two of its blocks, after every sample sent
// before the question (no timer of the page's busy thread can miss one).
function listenToOutput() {
  const connect = AudioNode.prototype.connect;
  const worklet = `registerProcessor('cga-listen', class extends AudioWorkletProcessor {
    constructor() {
      super();
      this.peak = 0;
      this.port.onmessage = (event) => {
        if (event.data === 'reset') this.peak = 0;
        this.port.postMessage(this.peak);
      };
    }
    process(inputs) {
      for (const input of inputs) for (const channel of input) for (const s of channel) this.peak = Math.max(this.peak, Math.abs(s));
      return true;
    }
  });`;
  window.heard = { listeners: 0, ready: false, context: null, ask: null };
  AudioNode.prototype.connect = function connectAndListen(target, ...rest) {
    if (target instanceof AudioDestinationNode) {
      const source = this;
      const context = this.context;
      window.heard.context = context;
      window.heard.listeners += 1;
      const url = URL.createObjectURL(new Blob([worklet], { type: 'text/javascript' }));
      context.audioWorklet.addModule(url).then(() => {
        // No outputs: the audio thread runs it whatever it is connected to.
        const listener = new AudioWorkletNode(context, 'cga-listen', { numberOfOutputs: 0 });
        const answers = [];
        listener.port.onmessage = (event) => answers.shift()(event.data);
        window.heard.ask = (question) => new Promise((resolve) => {
          answers.push(resolve);
          listener.port.postMessage(question);
        });
        connect.call(source, listener);
        window.heard.ready = true;
      });
    }
    return connect.call(this, target, ...rest);
  };
}

test('glyphex: ?mute=1 starts muted, says so, and sends no sound until unmuted', async () => {
  const page = await openPage('glyphex', '?mute=1', { before: listenToOutput });
  try {
    await until(page, 'the click on the page: the sound started, and its control shown',
      () => window.cgaPage.audioState() === 'running' && !document.getElementById('mute').hidden && window.heard.ready);
    const control = await page.$eval('#mute', (b) => b.textContent);
    assert.equal(control, 'unmute', `started muted, the control should offer "unmute", not "${control}"`);
    const ways = await page.evaluate(() => window.heard.listeners);
    assert.equal(ways, 1, `the page's sound should reach the output by one connection, not ${ways}`);
    // Code 7 in the character demonstration beeps (800 Hz, a quarter of a second).
    await waitForText(page, 'Enter (1 or 2) and press <ENTER> :-> ', kWaitMs);
    await page.keyboard.type('2');
    await page.keyboard.press('Enter');
    const beep = async (what) => {
      await waitForText(page, 'ASCII number & press <ENTER> ->: ? ', kWaitMs);
      const quiet = await page.evaluate(() => window.heard.ask('reset'));
      assert.equal(quiet, 0, `${what}: the listener should be reset, but holds ${quiet}`);
      const before = await page.evaluate(() => window.cgaPage.tones.length);
      await page.keyboard.type('7');
      await page.keyboard.press('Enter');
      // The beep scheduled, then its whole length played out.
      await until(page, `${what}: 7 and Enter made a beep`, (n) => window.cgaPage.tones.length > n, before);
      const tone = await page.evaluate((n) => window.cgaPage.tones[n], before);
      assert.equal(tone.hertz, 800, `${what}: the beep should be 800 Hz: ${JSON.stringify(tone)}`);
      assert.ok(tone.at !== null, `${what}: the beep should be scheduled in Web Audio: ${JSON.stringify(tone)}`);
      await until(page, `${what}: the beep played out`, (end) => window.heard.context.currentTime > end + 0.1, tone.at + tone.length);
      return page.evaluate(() => window.heard.ask('peak'));
    };
    const muted = await beep('muted');
    assert.equal(muted, 0, `muted, the output's loudest sample during the beep should be 0, but was ${muted}`);
    // Unmuted (its key, from the screen), the same beep is heard: the
    // listening can hear.
    await chord(page, 'Control', 'Shift', 'KeyM');
    await until(page, 'Ctrl+Shift+M: unmuted, the control offers "mute"', () => document.getElementById('mute').textContent === 'mute');
    const heard = await beep('unmuted');
    assert.ok(heard > 0.05, `unmuted, the output's loudest sample during the beep should be above 0.05, but was ${heard}`);
    assert.deepEqual(page.errors, [], `errors in the page: ${page.errors}`);
  } finally {
    await page.close();
  }
});

// --- assistive technology

test('tumbrix: the screen\'s text is mirrored for screen readers, politely, at most once a second', async () => {
  const page = await openPage('tumbrix', '?speed=4', { click: false });
  try {
    const canvas = await page.$eval('#canvas', (c) => [c.getAttribute('role'), c.getAttribute('aria-label')]);
    assert.deepEqual(canvas, ['img', "TUMBRIX's screen"]);
    assert.equal(await page.$eval('#mirror', (m) => m.getAttribute('aria-live')), 'polite');
    await page.evaluate(() => {
      window.mirrorChanges = [];
      new MutationObserver(() => window.mirrorChanges.push(performance.now()))
        .observe(document.getElementById('mirror'), { childList: true, characterData: true, subtree: true });
    });
    // The mirror shows the rows the screen shows: the title, then the field
    // (its ball moving every frame, the rows told once a second).
    for (const wanted of ['Ball-drop game.', '<Q> to quit']) {
      const deadline = Date.now() + 20000;
      let same = false;
      while (!same && Date.now() < deadline) {
        same = await page.evaluate((text) => {
          const screen = window.cgaPage.screenText().replace(/\n$/, '');
          const rows = [...document.getElementById('mirror').children].map((row) => row.textContent).join('\n');
          return screen.includes(text) && rows === screen;
        }, wanted);
        if (!same) await sleep(100);
      }
      assert.ok(same, `the mirror never showed the screen with "${wanted}"`);
    }
    await page.keyboard.press('Space');
    await sleep(3000);
    const { changes, active } = await page.evaluate(() => ({ changes: window.mirrorChanges, active: document.activeElement.id }));
    assert.equal(active, 'canvas', 'the mirror took the focus');
    assert.ok(changes.length >= 2, `${changes.length} changes of the mirror`);
    // The mutations of one update come together; updates a second apart.
    const updates = changes.filter((at, i) => i === 0 || at - changes[i - 1] > 50);
    for (let i = 1; i < updates.length; i += 1) assert.ok(updates[i] - updates[i - 1] >= 900, `updates ${updates[i] - updates[i - 1]} ms apart`);
  } finally {
    await page.close();
  }
});

// axe-core's rules, in each page as a person finds it (the keys' list open).
async function axeViolations(page) {
  await page.addScriptTag({ path: join(dirname(fileURLToPath(import.meta.url)), 'node_modules', 'axe-core', 'axe.min.js') });
  return page.evaluate(async () => {
    const results = await window.axe.run(document);
    return results.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
  });
}

test('axe-core finds no violation on any page', async () => {
  const index = await browser.newPage();
  try {
    await index.goto(address);
    assert.deepEqual(await axeViolations(index), [], 'the index');
  } finally {
    await index.close();
  }
  for (const program of ['tumbrix', 'glyphex', 'hushlok', 'plont', 'grommelwick', 'murvane', 'palavis']) {
    const page = await openPage(program, '?touch=1', { click: false });
    try {
      await page.click('#help summary');
      await sleep(1200);  // the mirror filled
      assert.deepEqual(await axeViolations(page), [], program);
    } finally {
      await page.close();
    }
  }
});

// --- storage

test('no IndexedDB: every page starts; PLONT runs and says once that its file will not be kept', async () => {
  const noStorage = () => Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
  for (const program of ['tumbrix', 'glyphex', 'hushlok', 'plont', 'grommelwick', 'murvane', 'palavis']) {
    const page = await openPage(program, '?speed=2', { before: noStorage });
    try {
      assert.equal(await page.evaluate(() => window.indexedDB), undefined);
      const messages = () => page.evaluate(() => window.cgaPage.messages);
      if (program !== 'plont') {
        assert.deepEqual(await messages(), [], program);
        continue;
      }
      await playScript(page, 'docs/plont.keys', 2);
      assert.deepEqual(await messages(), ['PLONT.DAT will not be kept: this browser gives the page no storage']);
      assert.match(await page.$eval('#status', (s) => s.textContent), /will not be kept/);
      // The file is there for the run, and to download; nothing to forget.
      await page.waitForSelector('#download:not([hidden])', { timeout: 10000 });
      assert.equal(await page.$eval('#forget', (b) => b.hidden), true);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.close();
    }
  }
});

test('plont: a stored PLONT.DAT that is a folder is forgotten, and the program writes it again', async () => {
  const dir = mkdtempSync(join(scratch, 'plont-folder-'));
  runNative('plont', ['--keys', join(source, 'docs/plont.keys'), '--run-for', '10'], dir);
  const native = readFileSync(join(dir, 'PLONT.DAT'));
  const context = await browser.createBrowserContext();
  try {
    const page = await openPage('plont', '?speed=2', { context });
    await page.waitForSelector('#download:not([hidden])', { timeout: 15000 });
    // What a browser's storage can come to hold: a folder of the file's name.
    await page.evaluate(() => new Promise((resolve, reject) => {
      const { FS } = window.cgaPage.module;
      FS.unlink('/data/PLONT.DAT');
      FS.mkdir('/data/PLONT.DAT');
      FS.writeFile('/data/PLONT.DAT/inside', 'x');
      FS.syncfs(false, (error) => (error ? reject(new Error(String(error))) : resolve()));
    }));
    await page.reload();
    await page.waitForFunction(() => window.cgaPage && window.cgaPage.firstFrameAt !== null, { timeout: 15000 });
    await playScript(page, 'docs/plont.keys', 2);
    assert.equal(await page.evaluate(() => window.cgaPage.result), null, 'PLONT failed');
    assert.ok((await page.evaluate(() => window.cgaPage.messages)).includes('the saved PLONT.DAT could not be read: it is forgotten'));
    await page.waitForSelector('#download:not([hidden])', { timeout: 10000 });
    await untilStored(page, native.length, 'written again');
    await page.reload();
    await page.waitForFunction(() => window.cgaPage && window.cgaPage.firstFrameAt !== null, { timeout: 15000 });
    assert.deepEqual(await page.evaluate(() => window.cgaPage.keptFiles), ['PLONT.DAT']);
    const kept = await page.evaluate(() => Array.from(window.cgaPage.module.FS.readFile('/data/PLONT.DAT')));
    assert.deepEqual(Buffer.from(kept), native);
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

// --- the canvas's place

test('glyphex: a canvas cleared by two layouts that end at its size is drawn again', async () => {
  const frames = nativeFrames('glyphex', 'tests/browser/glyphex-menu.keys', 5);
  const page = await openPage('glyphex');
  try {
    await playScript(page, 'tests/browser/glyphex-menu.keys', 1);
    await expectCanvas(page, frames, 'glyphex at its menu');
    // A → B → A in one task: the canvas is given a size twice, ending at the
    // one it had (setting it clears it).
    const same = await page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      const before = [canvas.width, canvas.height];
      document.getElementById('bar').style.paddingBottom = '120px';
      window.dispatchEvent(new Event('resize'));
      const between = [canvas.width, canvas.height];
      document.getElementById('bar').style.paddingBottom = '';
      window.dispatchEvent(new Event('resize'));
      return [before, between, [canvas.width, canvas.height]];
    });
    assert.deepEqual(same[2], same[0]);
    assert.notDeepEqual(same[1], same[0], 'the layout in between kept the size');
    await expectCanvas(page, frames, 'glyphex at its menu, after A, B, A');
  } finally {
    await page.close();
  }
});

test('the canvas never covers the bar, however many lines the bar takes', async () => {
  const page = await browser.newPage();
  try {
    await page.setViewport({ width: 800, height: 600 });
    // A bad address: the bar's status holds a long report and wraps.
    await page.goto(`${address}palavis.html?speed=abc`);
    await page.waitForFunction(() => window.cgaPage && window.cgaPage.messages.length > 0, { timeout: 15000 });
    const check = async (what) => {
      await sleep(300);
      const [bar, canvas, width, height] = await page.evaluate(() => [document.getElementById('bar').getBoundingClientRect().toJSON(),
        document.getElementById('canvas').getBoundingClientRect().toJSON(), window.innerWidth, window.innerHeight]);
      assert.ok(bar.height > 40, `${what}: the bar is one line (${bar.height} px): no wrap to test`);
      assert.ok(canvas.top >= bar.bottom, `${what}: the canvas (top ${canvas.top}) covers the bar (bottom ${bar.bottom})`);
      assert.ok(canvas.bottom <= height, `${what}: the canvas ends at ${canvas.bottom}, below the page's ${height}`);
      // As large as the room below the bar allows.
      assert.ok(canvas.height >= height - bar.bottom - 12 || canvas.width >= width - 12, `${what}: a ${canvas.width}x${canvas.height} canvas`);
    };
    await check('at 800x600');
    // The bar grows again with no resize of the window: a longer status.
    await page.evaluate(() => {
      document.getElementById('status').textContent += ' — and once more, a report long enough to take a third line of the bar';
    });
    await check('a third line');
    await page.setViewport({ width: 500, height: 600 });
    await check('at 500x600');
  } finally {
    await page.close();
  }
});

// --- the picture as the screen shows it, at the device's pixels

// Where the canvas is (CSS pixels), its own pixels, the bar's bottom and
// the page's size and pixel ratio.
function canvasPlace(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    return { box: canvas.getBoundingClientRect().toJSON(), pixels: [canvas.width, canvas.height],
      barBottom: document.getElementById('bar').getBoundingClientRect().bottom,
      width: innerWidth, height: innerHeight, ratio: devicePixelRatio };
  });
}

// What the screen shows where the canvas is: a screenshot of the page (in
// device pixels), cut at the canvas's box. Chromium puts a box that starts
// within a device pixel at either side of it: the cut is tried a pixel
// either way, and the one closest to `expected` (RGBA, the canvas's own
// size) is kept. Returns how many of its pixels differ from `expected`.
async function shownDiffers(page, place, expected) {
  const shot = decodePng(Buffer.from(await page.screenshot({ type: 'png', captureBeyondViewport: false })));
  const [width, height] = place.pixels;
  const left = Math.round(place.box.x * place.ratio);
  const top = Math.round(place.box.y * place.ratio);
  let fewest = Infinity;
  for (const dy of [0, -1, 1]) {
    for (const dx of [0, -1, 1]) {
      const x0 = left + dx;
      const y0 = top + dy;
      if (x0 < 0 || y0 < 0 || x0 + width > shot.width || y0 + height > shot.height) continue;
      let differ = 0;
      for (let y = 0; y < height && differ < fewest; y += 1) {
        for (let x = 0; x < width; x += 1) {
          const p = shot.pixels[(y0 + y) * shot.width + x0 + x];
          const at = (y * width + x) * 4;
          if (expected[at] !== p >> 16 || expected[at + 1] !== ((p >> 8) & 0xff) || expected[at + 2] !== (p & 0xff)) differ += 1;
        }
      }
      fewest = Math.min(fewest, differ);
      if (fewest === 0) return 0;
    }
  }
  return fewest;
}

// The canvas as the screen shows it is one of `frames`, sharp-scaled to
// the device's pixels: a canvas pixel a device pixel (drawn at another
// size, the browser would scale it again, and blur or double its pixels),
// the picture in its shape, whole, and as large as the room for it.
async function expectShown(page, frames, what, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  let place = null;
  let seen = '';
  for (;;) {
    place = await canvasPlace(page);
    const { box, pixels, ratio } = place;
    const problems = [];
    // Its own pixels are the device's: its box at the device's pixel ratio
    // (the screenshot then holds that they are not scaled again).
    const wanted = [box.width * ratio, box.height * ratio];
    if (Math.abs(pixels[0] - wanted[0]) >= 1 || Math.abs(pixels[1] - wanted[1]) >= 1) {
      problems.push(`the canvas is ${pixels.join('x')} pixels for a ${box.width}x${box.height} box at ${ratio} device pixels a pixel (${wanted.join('x')} device pixels)`);
    }
    // The frame's shape (704:576, the monitor's 4:3 with its border), to a pixel.
    if (Math.abs(box.width * 576 - box.height * 704) > 704) problems.push(`a ${box.width}x${box.height} box is not the picture's 704:576 shape`);
    // Whole: within the page, below the bar, and as large as the room allows.
    if (box.left < 0 || box.right > place.width || box.top < place.barBottom || box.bottom > place.height) {
      problems.push(`the box (${box.left},${box.top})-(${box.right},${box.bottom}) is not within the page's ${place.width}x${place.height} below the bar (${place.barBottom})`);
    }
    if (box.width < place.width - 12 && box.height < place.height - place.barBottom - 12) {
      problems.push(`a ${box.width}x${box.height} box leaves room on every side of a ${place.width}x${place.height} page`);
    }
    if (problems.length === 0) {
      let best = Infinity;
      for (const frame of frames) {
        best = Math.min(best, await shownDiffers(page, place, scaled(frame, pixels[0], pixels[1])));
        if (best === 0) return place;
      }
      problems.push(`${best} of the ${pixels[0] * pixels[1]} device pixels where the canvas is differ from the native frame sharp-scaled to ${pixels.join('x')}`);
    }
    seen = problems.join('; ');
    if (Date.now() > deadline) assert.fail(`${what}: ${seen}`);
    await sleep(200);
  }
}

// GLYPHEX's menu stands still (but for its cursor) while it waits for a
// choice: a picture of text and colour, whose one-pixel strokes show any
// scaling by the browser.
test('glyphex: at 2 device pixels a pixel, and after the page is resized, the screen shows the native frame at its own pixels', async () => {
  const frames = nativeFrames('glyphex', 'tests/browser/glyphex-menu.keys', 5);
  const start = { width: 900, height: 760, deviceScaleFactor: 2 };
  const page = await openPage('glyphex', '', { viewport: start });
  try {
    await playScript(page, 'tests/browser/glyphex-menu.keys', 1);
    const sizes = [
      ['at 900x760, 2 device pixels a pixel', start],
      // 704 pixels of room across: the frame's width at twice its pixels.
      ['resized smaller, to 712x700', { width: 712, height: 700, deviceScaleFactor: 2 }],
      ['resized smaller, to 600x400', { width: 600, height: 400, deviceScaleFactor: 2 }],
      ['resized larger, to 1280x1000', { width: 1280, height: 1000, deviceScaleFactor: 2 }],
      ['resized to a phone held upright, 390x844 at 3', { width: 390, height: 844, deviceScaleFactor: 3 }],
      ['resized to a phone held sideways, 844x390 at 3', { width: 844, height: 390, deviceScaleFactor: 3 }],
      ['at 1 device pixel a pixel, 901x761', { width: 901, height: 761, deviceScaleFactor: 1 }],
      // A new ratio alone (the window moved to a denser screen): no size changes in CSS pixels.
      ['the same size at 2 device pixels a pixel', { width: 901, height: 761, deviceScaleFactor: 2 }],
      ['the same size at 1.5 device pixels a pixel', { width: 901, height: 761, deviceScaleFactor: 1.5 }],
    ];
    for (const [what, viewport] of sizes) {
      await page.setViewport(viewport);
      const place = await expectShown(page, frames, what);
      console.log(`# glyphex ${what}: a ${place.pixels.join('x')} canvas in a ${place.box.width}x${place.box.height} box`);
    }
    const result = await page.evaluate(() => window.cgaPage.result);
    assert.equal(result, null, `GLYPHEX should wait at its menu, but ended: ${JSON.stringify(result)}`);
    assert.deepEqual(page.errors, [], `errors in the page: ${page.errors}`);
  } finally {
    await page.close();
  }
  // A phone (a touch screen, its keys beside or below the picture), turned
  // from upright to sideways and back.
  const phone = await openPage('glyphex', '', { click: false, viewport: kPortrait });
  try {
    await playScript(phone, 'tests/browser/glyphex-menu.keys', 1);
    for (const [what, viewport] of [['a phone held upright', kPortrait], ['the phone turned sideways', kLandscape],
      ['the phone upright again', kPortrait]]) {
      await phone.setViewport(viewport);
      const place = await expectShown(phone, frames, `${what}, ${viewport.width}x${viewport.height} at ${viewport.deviceScaleFactor}`);
      console.log(`# glyphex on ${what}: a ${place.pixels.join('x')} canvas in a ${place.box.width}x${place.box.height} box`);
    }
    assert.deepEqual(phone.errors, [], `errors in the page: ${phone.errors}`);
  } finally {
    await phone.close();
  }
});

// --- phones

const kPortrait = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const kLandscape = { width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };

// Where the canvas and every touch key are, and whether each key is the
// element found at its middle (not covered).
function touchLayout(page) {
  return page.evaluate(() => {
    const box = (element) => element.getBoundingClientRect().toJSON();
    const keys = [...document.querySelectorAll('#touch button')].map((button) => {
      const b = box(button);
      return { label: button.textContent, ...b,
        shown: document.elementFromPoint(b.x + b.width / 2, b.y + b.height / 2) === button };
    });
    return { canvas: box(document.getElementById('canvas')), keys, width: innerWidth, height: innerHeight,
      fullscreen: document.fullscreenElement && document.fullscreenElement.id };
  });
}

function assertPlayable(layout, what, landscape) {
  const { canvas, keys, width, height } = layout;
  assert.ok(keys.length > 0, `${what}: no touch keys`);
  const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  for (const key of keys) {
    assert.ok(key.left >= 0 && key.top >= 0 && key.right <= width && key.bottom <= height, `${what}: key ${key.label} off the screen`);
    assert.ok(key.shown, `${what}: key ${key.label} is covered`);
    assert.ok(!overlaps(key, canvas), `${what}: key ${key.label} is over the picture`);
  }
  assert.ok(canvas.bottom <= height && canvas.right <= width, `${what}: the picture goes off the screen`);
  if (landscape) {
    assert.ok(canvas.height >= 0.8 * height, `${what}: the picture is ${canvas.height} of ${height} pixels high`);
    for (const key of keys) assert.ok(key.left >= canvas.right, `${what}: key ${key.label} is not beside the picture`);
  } else {
    assert.ok(canvas.width >= width - 12, `${what}: the picture is ${canvas.width} of ${width} pixels wide`);
  }
}

// Waits until the page is laid out as `assertPlayable` wants (the layout
// follows the page's size a frame or more later); returns that layout, or
// fails with what was wrong at the deadline.
async function untilPlayable(page, what, landscape) {
  const deadline = Date.now() + kWaitMs;
  for (;;) {
    const layout = await touchLayout(page);
    try {
      assertPlayable(layout, what, landscape);
      return layout;
    } catch (error) {
      if (!(error instanceof assert.AssertionError) || Date.now() > deadline) {
        throw new assert.AssertionError({ message: `${error.message} (for ${kWaitMs / 1000} s; the layout: ${JSON.stringify(layout)})` });
      }
    }
    await sleep(100);
  }
}

test('phones: every program\'s touch keys and picture in portrait and landscape', async () => {
  for (const program of ['tumbrix', 'glyphex', 'hushlok', 'plont', 'grommelwick', 'palavis']) {
    for (const [viewport, landscape] of [[kPortrait, false], [kLandscape, true]]) {
      const page = await openPage(program, '', { click: false, viewport });
      try {
        await untilPlayable(page, `${program} at ${viewport.width}x${viewport.height}`, landscape);
      } finally {
        await page.close();
      }
    }
  }
});

test('phones: full screen keeps the touch keys, in both orientations, and they type', async () => {
  for (const [viewport, landscape] of [[kPortrait, false], [kLandscape, true]]) {
    const page = await openPage('glyphex', '', { click: false, viewport });
    const what = `glyphex in full screen at ${viewport.width}x${viewport.height}`;
    try {
      await waitForText(page, 'Enter (1 or 2) and press <ENTER> :-> ', kWaitMs);
      await page.tap('#fullscreen');
      await until(page, `${what}: the player in full screen`,
        () => document.fullscreenElement !== null && document.fullscreenElement.id === 'player');
      const layout = await untilPlayable(page, what, landscape);
      // The keys type: 2 and Enter choose the character demonstration.
      const key = async (label) => {
        const index = layout.keys.findIndex((k) => k.label === label);
        await page.tap(`#touch button:nth-child(${index + 1})`);
      };
      await key('2');
      await key('Enter');
      await waitForText(page, 'ASCII number & press <ENTER> ->: ?', kWaitMs);
      // A tap on the picture opens the device's keyboard (GLYPHEX reads lines).
      await page.tap('#canvas');
      await untilFocus(page, 'text', `${what}: a tap on the picture`);
    } finally {
      await page.close();
    }
  }
  // Where the program reads no lines, a tap on the picture is its key.
  const plont = await openPage('plont', '?speed=2', { click: false, viewport: kLandscape });
  try {
    await waitForText(plont, 'Press space bar to continue...', kWaitMs);
    await plont.tap('#canvas');
    await waitForText(plont, 'Plonted back', kWaitMs);
  } finally {
    await plont.close();
  }
});

// --- offline, installable, compressed

test('offline: after one visit every page works with the network gone; a changed site replaces the kept one', async () => {
  const context = await browser.createBrowserContext();
  const changed = [];
  try {
    const page = await openPage('tumbrix', '', { context });
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
    const version = () => page.evaluate(async () => (await caches.keys()).filter((name) => name.startsWith('cga-site-')));
    const [kept] = await version();
    assert.ok(kept, 'no cache of the site');
    await page.setOfflineMode(true);
    // The page visited, a page never visited (with a query), the index and its pictures.
    await page.reload();
    await page.waitForFunction(() => window.cgaPage && window.cgaPage.firstFrameAt !== null, { timeout: 15000 });
    await waitForText(page, 'Ball-drop game.', 15000);
    await page.goto(`${address}glyphex.html?speed=2`);
    await page.waitForFunction(() => window.cgaPage && window.cgaPage.firstFrameAt !== null, { timeout: 15000 });
    await waitForText(page, 'Enter (1 or 2) and press <ENTER> :-> ', 15000);
    await page.goto(address);
    const pictures = await page.$$eval('.programs img', (all) => all.map((img) => img.naturalWidth));
    assert.equal(pictures.length, 7);
    assert.ok(pictures.every((width) => width > 0), 'a picture of the index did not load offline');
    const manifest = await page.evaluate(async () => (await fetch('manifest.webmanifest')).json());
    assert.deepEqual(manifest.shortcuts.map((shortcut) => shortcut.url), ['tumbrix.html', 'glyphex.html', 'hushlok.html',
      'plont.html', 'grommelwick.html', 'murvane.html', 'palavis.html']);

    // A new build of the site (another version, a changed index): the next
    // visit online installs it, and its files replace the old ones.
    await page.setOfflineMode(false);
    for (const [file, edit] of [['sw.js', (text) => text.replace(/const kVersion = '[^']*'/, "const kVersion = 'a-new-build'")],
      ['index.html', (text) => text.replace('</h1>', ' (rebuilt)</h1>')]]) {
      const path = join(served, file);
      const old = readFileSync(path);
      changed.push([path, old, readFileSync(`${path}.gz`)]);
      const now = Buffer.from(edit(old.toString('utf8')));
      writeFileSync(path, now);
      writeFileSync(`${path}.gz`, gzipSync(now));
    }
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    await page.waitForFunction(async () => (await caches.keys()).includes('cga-site-a-new-build') &&
      (await caches.keys()).filter((name) => name.startsWith('cga-site-')).length === 1, { timeout: 30000, polling: 200 });
    await page.setOfflineMode(true);
    await page.reload();
    assert.match(await page.$eval('h1', (h) => h.textContent), /\(rebuilt\)/);
  } finally {
    for (const [path, old, packed] of changed) {
      writeFileSync(path, old);
      writeFileSync(`${path}.gz`, packed);
    }
    await context.close();
  }
});

test('the site is installable, as the browser judges it (its manifest, icons and worker)', async () => {
  const page = await browser.newPage();
  try {
    await page.goto(address);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
    const cdp = await page.createCDPSession();
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const { errors } = await cdp.send('Page.getAppManifest');
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});

test('the server sends the site compressed: each page well under half its size', async () => {
  const compressible = /\.(html|js|wasm|css)$/;
  for (const program of ['tumbrix', 'glyphex', 'hushlok', 'plont', 'grommelwick', 'murvane', 'palavis']) {
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      const replies = [];
      page.on('response', (response) => replies.push(response));
      await page.goto(`${address}${program}.html`);
      await page.waitForFunction(() => window.cgaPage && window.cgaPage.firstFrameAt !== null, { timeout: 15000 });
      let sent = 0;
      let whole = 0;
      for (const reply of replies) {
        const file = new URL(reply.url()).pathname.slice(1);
        if (!compressible.test(file) || reply.request().isNavigationRequest() && file === '') continue;
        const headers = reply.headers();
        assert.equal(headers['content-encoding'], 'gzip', `${file} sent as is`);
        const packed = statSync(join(served, `${file}.gz`)).size;
        assert.equal(Number(headers['content-length']), packed, `${file}: not its .gz`);
        sent += packed;
        whole += statSync(join(served, file)).size;
      }
      assert.ok(whole > 1000000, `${program}: only ${whole} bytes of files`);
      assert.ok(sent < whole * 0.4, `${program}: ${sent} bytes sent for ${whole}`);
      console.log(`# ${program}: ${sent} bytes sent compressed for ${whole}`);
    } finally {
      await context.close();
    }
  }
});

// --- run again, and again

test('palavis: 20 runs again are new instances of one compiled program, each released', async () => {
  const page = await openPage('palavis', '?speed=50');
  const fetched = [];
  page.on('response', (reply) => {
    if (reply.url().endsWith('.wasm')) fetched.push(reply.url());
  });
  const cdp = await page.createCDPSession();
  try {
    await page.evaluate(() => {
      window.released = 0;
      window.runs = new FinalizationRegistry(() => {
        window.released += 1;
      });
    });
    const kRuns = 20;
    for (let run = 1; run <= kRuns; run += 1) {
      await page.waitForFunction(() => window.cgaPage.screenText().includes('Press any key to quit!'), { timeout: 20000 });
      await page.evaluate(() => window.runs.register(window.cgaPage.module, 0));
      await page.keyboard.press('KeyK');
      await page.waitForFunction(() => window.cgaPage.result !== null, { timeout: 10000 });
      await chord(page, 'Control', 'Shift', 'KeyA');
      await page.waitForFunction((n) => window.cgaPage.runs === n + 1 && window.cgaPage.result === null, { timeout: 15000 }, run);
    }
    // Every finished run's module goes with the garbage (the last may wait
    // for a later collection).
    let released = 0;
    for (let i = 0; i < 20 && released < kRuns - 1; i += 1) {
      await cdp.send('HeapProfiler.collectGarbage');
      await sleep(100);
      released = await page.evaluate(() => window.released);
    }
    assert.ok(released >= kRuns - 1, `${released} of ${kRuns} runs' modules released`);
    assert.deepEqual(fetched, [], 'the program was fetched again for a run');
    assert.equal(await page.evaluate(() => window.cgaPage.compiles), 1);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('the index on a phone: one column within the screen, each picture described', async () => {
  const page = await browser.newPage();
  try {
    await page.setViewport(kPortrait);
    await page.goto(address);
    await page.waitForFunction(() => [...document.images].every((img) => img.complete && img.naturalWidth > 0), { timeout: 10000 });
    const { width, scrollWidth, grid, cards } = await page.evaluate(() => ({
      width: innerWidth,
      grid: document.querySelector('.programs').getBoundingClientRect().toJSON(),
      scrollWidth: document.documentElement.scrollWidth,
      cards: [...document.querySelectorAll('.programs a')].map((a) => ({ link: a.textContent.trim(), name: a.querySelector('b').textContent,
        alt: a.querySelector('img').alt, picture: a.querySelector('img').getBoundingClientRect().toJSON(),
        card: a.getBoundingClientRect().toJSON() })),
    }));
    assert.ok(scrollWidth <= width, `the index is ${scrollWidth} pixels wide on a ${width}-pixel screen`);
    assert.equal(cards.length, 7);
    for (const { name, alt, picture, card, link } of cards) {
      assert.ok(picture.left >= 0 && picture.right <= width, `${name}'s picture at x ${picture.left} to ${picture.right}`);
      assert.ok(card.right <= width, `${name}'s card ends at ${card.right}`);
      assert.ok(picture.left >= grid.left && picture.right <= grid.right, `${name}'s picture (x ${picture.left} to ${picture.right}) is not within the grid (${grid.left} to ${grid.right})`);
      assert.ok(picture.width >= width * 0.8, `${name}'s picture is ${picture.width} pixels wide`);
      assert.ok(picture.height > 0 && Math.abs(picture.width / picture.height - 352 / 288) < 0.02, `${name}'s picture out of shape`);
      // The picture's text says what it shows, not the link's words again.
      assert.ok(alt.length > 30 && !alt.includes(name) && !link.includes(alt), `${name}'s alt text: "${alt}"`);
    }
  } finally {
    await page.close();
  }
});

test('a control clicked with the mouse gives the keys back to the screen', async () => {
  const page = await openPage('palavis');
  try {
    await waitForText(page, 'Press any key to quit!', kWaitMs);
    // The click that opened the page started the sound: "mute" takes the
    // place of "click for sound" after it.
    await until(page, '"mute" in place of "click for sound"', () => !document.getElementById('mute').hidden);
    await catchSaves(page);
    for (const selector of ['#mute', '#screenshot', '#help summary', '#help summary']) {
      await page.click(selector);
      await untilFocus(page, 'canvas', `after a click on ${selector}`);
    }
    await until(page, 'the click on #mute: "unmute"', () => document.getElementById('mute').textContent === 'unmute');
    await until(page, 'the click on #screenshot: a save', () => window.saved.length === 1);
    // Space then goes to the program (and ends PALAVIS), not to the control.
    await page.keyboard.press('Space');
    await until(page, 'Space after the clicks: PALAVIS ended', () => window.cgaPage.result !== null);
    assert.equal(await page.$eval('#mute', (b) => b.textContent), 'unmute', 'Space pressed #mute again');
  } finally {
    await page.close();
  }
});
