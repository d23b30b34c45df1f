'use strict';
// The page around one program: the canvas's place, the sound, the buttons,
// the on-screen keys and the program's files. The program itself (its
// machine, picture, keys and pace) is the WebAssembly module, whose browser
// front-end calls the methods of `cgaPage` below (`Module.cgaPage`).
//
// window.cgaPage is also what the tests read: the tones the program made
// and when they were scheduled, the moment of the first frame, the result.

function cgaStart(factory) {
  const $ = (id) => document.getElementById(id);
  const name = document.body.dataset.program;
  const params = new URLSearchParams(location.search);
  const canvas = $('canvas');
  const context = canvas.getContext('2d', { alpha: false });
  // The files a program keeps, and the keys it reads (for touch screens:
  // label, KeyboardEvent.code, KeyboardEvent.key; 'text' opens the device's
  // own keyboard for lines of text).
  const files = { plont: 'PLONT.DAT' };
  const digits = '1234567890'.split('').map((d) => [d, 'Digit' + d, d]);
  const enter = ['Enter', 'Enter', 'Enter'];
  const backspace = ['\u232B', 'Backspace', 'Backspace'];
  const text = ['abc', 'text', ''];
  const touchKeys = {
    tumbrix: [['space', 'Space', ' '], ['Q', 'KeyQ', 'q']],
    glyphex: [...digits, enter, backspace, ['Esc', 'Escape', 'Escape'], text],
    hushlok: [text, enter, backspace],
    plont: [['space', 'Space', ' ']],
    grommelwick: [text, ...digits, enter, backspace, ['space', 'Space', ' ']],
    murvane: [],
    palavis: [['any key', 'Space', ' ']],
  };
  // Tones are scheduled this far behind the machine's moment of them, so
  // that one made at that moment can still start on time.
  const kLead = 0.005;

  let audio = null;
  let volume = null;
  let audioOffset = null;  // audio context time minus performance time, seconds
  let muted = params.get('mute') === '1';
  let syncing = false;
  let syncedSignature = null;
  let syncAgain = false;
  const endWaiters = [];  // resolved when the run ends

  const page = {
    name,
    module: null,
    frontend: 0,
    firstFrameAt: null,  // performance.now() of the first frame shown
    keptFiles: [],       // the files found in the browser's storage at the start
    tones: [],           // this run's: {start, length, hertz, at (audio time or null), ahead, latency}
    result: null,        // {status, report} once the program has ended
    runs: 0,
    messages: [],

    attach(module, frontend) {
      this.module = module;
      this.frontend = frontend;
    },
    // The screen's text, a line a row, as the headless runner's --dump-text.
    screenText() {
      if (!this.frontend) return '';
      return this.module.UTF8ToString(this.module._cga_browser_screen_text(this.frontend));
    },
    audioState() {
      return audio ? audio.state : 'not started';
    },
    // The output's own latency, seconds (part of every tone's).
    outputLatency() {
      return audio ? audio.outputLatency || audio.baseLatency || 0 : 0;
    },
    canvasSize() {
      return [canvas.width, canvas.height];
    },
    putPixels(rgba, x, y, width, height) {
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), x, y);
    },
    firstFrame() {
      if (this.firstFrameAt === null) this.firstFrameAt = performance.now();
      status('running');
    },
    tone(start, length, hertz, wallStart, wallLength) {
      const record = { start, length, hertz, at: null, ahead: null, latency: null };
      this.tones.push(record);
      if (!audio || audio.state !== 'running' || !(hertz >= 20 && hertz < audio.sampleRate / 2)) return;
      const now = audio.currentTime;
      const offset = currentOffset();
      // A steady offset keeps back-to-back tones back to back; it follows the
      // clocks only when they have drifted apart (currentTime moves in steps
      // of a few milliseconds).
      if (audioOffset === null || Math.abs(offset - audioOffset) > 0.01) audioOffset = offset;
      let when = wallStart + audioOffset + kLead;
      const end = when + wallLength;
      if (end <= now) return;
      if (when < now) when = now;
      const oscillator = new OscillatorNode(audio, { type: 'square', frequency: hertz });
      oscillator.connect(volume);
      oscillator.start(when);
      oscillator.stop(end);
      record.at = when;
      record.ahead = when - now;
      // From the machine's moment of the tone to its sound.
      record.latency = when - (wallStart + offset) + (audio.outputLatency || audio.baseLatency || 0);
    },
    toggleFullscreen() {
      if (document.fullscreenElement) {
        document.exitFullscreen();
        return;
      }
      const screen = $('screen');
      if (!screen.requestFullscreen) return;
      screen.requestFullscreen().then(() => {
        // In full screen a browser that has it gives the page the keys it
        // otherwise keeps (Ctrl+W, Ctrl+T...); Esc held exits.
        if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock().catch(() => {});
      }, () => {});
    },
    saveScreenshot(rgba, width, height) {
      const shot = document.createElement('canvas');
      shot.width = width;
      shot.height = height;
      shot.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
      shot.toBlob((blob) => save(blob, `${name}-${stamp()}.png`), 'image/png');
    },
    // Copies the files to the browser's storage when they have changed
    // (called every frame, so a file is kept moments after it is written).
    syncFiles() {
      if (!this.module) return;
      const signature = filesSignature(this.module.FS);
      if (signature === syncedSignature) return;
      if (syncing) {
        syncAgain = true;
        return;
      }
      syncing = true;
      const module = this.module;
      module.FS.syncfs(false, (error) => {
        syncing = false;
        // Tried once for each change, failed or not: a storage that refuses
        // (a private window's) is reported once, not every frame.
        syncedSignature = signature;
        if (error) message(`cannot keep the files in the browser's storage: ${error}`);
        showDownload(module);
        if (syncAgain) {
          syncAgain = false;
          page.syncFiles();
        }
      });
    },
    ended(statusCode, report) {
      this.result = { status: statusCode, report };
      status(statusCode === 0 ? 'ended' : report ? `failed: ${report}` : `stopped (${statusCode})`);
      $('again').hidden = false;
      for (const resolve of endWaiters.splice(0)) resolve();
    },
    // The run's keys so far as a key script: replayed natively with --keys,
    // it gives this run (stopped where the page stands, if still going).
    keysScript() {
      if (!this.frontend) return '';
      // Called directly: ccall, while the program sleeps (ASYNCIFY), takes
      // the call for one that slept and gives a promise, not the text.
      const module = this.module;
      const title = document.body.dataset.title;
      const size = module.lengthBytesUTF8(title) + 1;
      const name = module._malloc(size);
      module.stringToUTF8(title, name, size);
      try {
        return module.UTF8ToString(module._cga_browser_keys(this.frontend, name));
      } finally {
        module._free(name);
      }
    },
    replaying: null,  // the name of the key script this run replays
    // Ends the run going, if any, and starts one that plays `script`.
    async replay(script, fileName) {
      if (this.frontend && this.result === null) {
        const ended = new Promise((resolve) => endWaiters.push(resolve));
        this.module.ccall('cga_browser_stop', null, ['number'], [this.frontend]);
        await ended;
      }
      if (this.frontend) this.module.ccall('cga_browser_dismiss', null, ['number'], [this.frontend]);
      await run({ script, fileName });
    },
  };
  window.cgaPage = page;

  function status(textValue) {
    $('status').textContent = textValue;
  }
  function message(textValue) {
    page.messages.push(textValue);
    console.log(textValue);
    status(textValue);
  }
  function stamp() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
  }
  function save(blob, fileName) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }
  function press(code, key) {
    if (page.frontend) page.module.ccall('cga_browser_press', null, ['number', 'string', 'string', 'number', 'number', 'number'], [page.frontend, code, key, 0, 0, 0]);
  }
  function type(textValue) {
    if (page.frontend && textValue) page.module.ccall('cga_browser_type', null, ['number', 'string'], [page.frontend, textValue]);
  }

  // --- the canvas: the largest 4:3 rectangle that fits, at the device's pixels
  function layout() {
    const box = $('screen').getBoundingClientRect();
    let width = box.width;
    let height = box.height;
    if (width * 576 > height * 704) width = (height * 704) / 576;
    else height = (width * 576) / 704;
    width = Math.max(1, Math.floor(width));
    height = Math.max(1, Math.floor(height));
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
    const ratio = window.devicePixelRatio || 1;
    const pixelsWide = Math.round(width * ratio);
    const pixelsHigh = Math.round(height * ratio);
    if (canvas.width !== pixelsWide || canvas.height !== pixelsHigh) {
      canvas.width = pixelsWide;
      canvas.height = pixelsHigh;
    }
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);

  // --- sound: browsers start it only after a click or a key
  // Audio context time (when a tone can still be scheduled) less the page's
  // clock: a tone the machine makes at wall moment W is scheduled at W plus
  // this and heard the output's latency later.
  function currentOffset() {
    return audio.currentTime - performance.now() / 1000;
  }
  function startSound() {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) {
      $('sound').textContent = 'no sound in this browser';
      return;
    }
    if (!audio) {
      audio = new AudioContextClass({ latencyHint: 'interactive' });
      volume = audio.createGain();
      volume.gain.value = muted ? 0 : 0.1;
      volume.connect(audio.destination);
      audio.onstatechange = () => {
        audioOffset = null;
      };
    }
    if (audio.state === 'suspended' && !document.hidden) audio.resume();
    $('sound').hidden = true;
    $('mute').hidden = false;
  }
  document.addEventListener('pointerdown', startSound, true);
  document.addEventListener('keydown', startSound, true);
  $('mute').textContent = muted ? 'unmute' : 'mute';
  $('mute').addEventListener('click', () => {
    muted = !muted;
    if (volume) volume.gain.value = muted ? 0 : 0.1;
    $('mute').textContent = muted ? 'unmute' : 'mute';
  });
  // Leaving the page: the files as they stand (the program is between two
  // of its steps whenever the page's own code runs).
  window.addEventListener('pagehide', () => page.syncFiles());
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) page.syncFiles();
    // The machine stands still while the page is hidden; so does its sound.
    if (!audio) return;
    if (document.hidden) audio.suspend();
    else audio.resume();
  });

  // --- buttons: none keeps the focus, so that Space and Enter go to the
  // program and never press the last button clicked again
  for (const button of document.querySelectorAll('#bar button')) {
    button.addEventListener('click', () => button.blur());
  }
  $('fullscreen').addEventListener('click', () => page.toggleFullscreen());
  $('screenshot').addEventListener('click', () => {
    if (page.frontend) page.module.ccall('cga_browser_screenshot', null, ['number'], [page.frontend]);
  });
  $('download').addEventListener('click', () => {
    const module = page.module;
    try {
      save(new Blob([module.FS.readFile(`/data/${files[name]}`)], { type: 'application/octet-stream' }), files[name]);
    } catch (error) {
      message(`no ${files[name]} yet: the program writes it`);
    }
  });
  $('keys').addEventListener('click', () => {
    save(new Blob([page.keysScript()], { type: 'text/plain' }), `${name}-${stamp()}.keys`);
  });
  // A key script to replay: chosen, or dropped anywhere on the page.
  function replayFile(file) {
    if (!file) return;
    file.text().then((script) => page.replay(script, file.name),
      (error) => message(`cannot read ${file.name}: ${error}`));
  }
  $('replay').addEventListener('click', () => $('replay-file').click());
  $('replay-file').addEventListener('change', (event) => {
    replayFile(event.target.files[0]);
    event.target.value = '';
  });
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    replayFile(event.dataTransfer && event.dataTransfer.files[0]);
  });
  $('again').addEventListener('click', () => {
    if (page.frontend) page.module.ccall('cga_browser_dismiss', null, ['number'], [page.frontend]);
    run();
  });
  function filesSignature(FS) {
    const entries = [];
    for (const entry of FS.readdir('/data')) {
      if (entry === '.' || entry === '..') continue;
      const stat = FS.stat(`/data/${entry}`);
      entries.push(`${entry}:${stat.size}:${stat.mtime.getTime()}`);
    }
    return entries.join('/');
  }
  function showDownload(module) {
    if (!files[name]) return;
    const path = `/data/${files[name]}`;
    $('download').hidden = !module.FS.analyzePath(path).exists;
  }

  // --- paste, and the keys of touch screens
  document.addEventListener('paste', (event) => {
    const pasted = event.clipboardData && event.clipboardData.getData('text/plain');
    if (!pasted || !page.frontend) return;
    type(pasted);
    event.preventDefault();
  });
  const keys = touchKeys[name] || [];
  const touch = window.matchMedia('(pointer: coarse)').matches || params.get('touch') === '1';
  if (touch && keys.length > 0) {
    const row = $('touch');
    for (const [label, code, key] of keys) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.addEventListener('pointerdown', (event) => {
        event.preventDefault();  // the focus stays where it is
        if (code === 'text') $('text').focus();
        else press(code, key);
      });
      row.appendChild(button);
    }
    row.hidden = false;
  }
  // The device's own keyboard types into a hidden field: what it inserts
  // is typed (a physical keyboard's keys reach the program before it).
  $('text').addEventListener('input', (event) => {
    type(event.target.value);
    event.target.value = '';
  });

  // --- the program: its files from the browser's storage, then main()
  function mountFiles(module) {
    return new Promise((resolve) => {
      const FS = module.FS;
      FS.mkdir('/data');
      FS.mount(FS.filesystems.IDBFS, {}, '/data');
      FS.syncfs(true, (error) => {
        if (error) message(`cannot read the files kept in the browser: ${error}`);
        FS.chdir('/data');
        // A temporary of the programs' safe writer (".NAME.part") is a write
        // that never finished: the file it was for is whole without it.
        for (const entry of FS.readdir('/data')) {
          if (/^\..+\.part$/.test(entry)) FS.unlink(`/data/${entry}`);
        }
        page.keptFiles = FS.readdir('/data').filter((entry) => entry !== '.' && entry !== '..');
        syncedSignature = filesSignature(FS);
        showDownload(module);
        resolve();
      });
    });
  }
  // `replay`: a key script ({script, fileName}) that the run plays.
  async function run(replay = null) {
    $('again').hidden = true;
    page.replaying = replay ? replay.fileName : null;
    page.result = null;
    page.tones = [];
    page.frontend = 0;
    page.runs += 1;
    status('loading\u2026');
    const module = await factory({
      cgaPage: page,
      print: message,
      printErr: message,
      locateFile: (path) => path,
    });
    page.module = module;
    await mountFiles(module);
    layout();
    const args = [];
    if (params.has('speed')) args.push('--speed', params.get('speed'));
    if (replay) {
      // The script stays out of the kept files: the machine's memory only.
      module.FS.writeFile('/tmp/replay.keys', replay.script);
      args.push('--keys', '/tmp/replay.keys');
      message(`replaying ${replay.fileName}`);
    }
    module.callMain(args);
  }
  layout();
  run().catch((error) => message(`cannot start the program: ${error}`));
}
