// SPDX-License-Identifier: GPL-2.0-or-later
'use strict';
// The page around one program: the canvas's place, the sound, the bar's
// controls and the keys, the screen's text for assistive technology, the
// on-screen keys and the program's files. The program itself (its machine,
// picture, keys and pace) is the WebAssembly module, whose browser
// front-end calls the methods of `cgaPage` below (`Module.cgaPage`).
//
// window.cgaPage is also what the tests read: the tones the program made
// and when they were scheduled, the moment of the first frame, the result.

// The site works offline after one visit (sw.js keeps its files); the index
// loads this script for that alone.
if ('serviceWorker' in navigator && window.isSecureContext) {
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  });
}

function cgaStart(factory) {
  const $ = (id) => document.getElementById(id);
  const name = document.body.dataset.program;
  const title = document.body.dataset.title;
  const params = new URLSearchParams(location.search);
  const canvas = $('canvas');
  const context = canvas.getContext('2d', { alpha: false });
  // The files a program keeps, and the keys it reads (for touch screens:
  // label, KeyboardEvent.code, KeyboardEvent.key; 'text' opens the device's
  // own keyboard for lines of text).
  const files = { plont: 'PLONT.DAT' };
  const file = files[name];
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
  const keys = touchKeys[name] || [];
  const readsText = keys.includes(text);
  // Tones are scheduled this far behind the machine's moment of them, so
  // that one made at that moment can still start on time.
  const kLead = 0.005;
  // Moves the focus from the screen to the page's controls and back. The
  // programs read every key of the PC, Tab and Esc among them; a Ctrl+Shift
  // letter gives a program nothing that Ctrl alone does not (the window's
  // host keys are Ctrl+Shift letters for the same reason).
  const kLeaveKey = 'Ctrl+Shift+O';
  // The screen's text is told to assistive technology at most this often.
  const kMirrorMs = 1000;

  let audio = null;
  let volume = null;
  let audioOffset = null;  // audio context time minus performance time, seconds
  let muted = params.get('mute') === '1';
  // IndexedDB, where the program's file is kept between visits: none in
  // some browsers and private windows, and none needed by a program that
  // keeps no file.
  let storage = false;
  let syncing = false;
  let syncedSignature = null;
  let syncAgain = false;
  const endWaiters = [];  // resolved when the run ends
  let cleared = true;  // the canvas was cleared since the program last asked
  let laidOutRatio = null;  // the device pixel ratio of the canvas's last layout
  let note = '';  // said once, and kept beside the status while the program runs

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
    // The canvas's size in pixels, and whether it was cleared (a new size,
    // even one set back to the old in the same frame, or a lost context)
    // since the last call: then the program's front-end draws it all again.
    canvasSize() {
      // A new pixel ratio alone (the window moved to a screen of another
      // density) changes no size in CSS pixels: no resize, nothing
      // observed, and Chromium tells no media query of it when it is
      // emulated. Looked at every frame, it never leaves the canvas at the
      // old count of pixels, scaled again by the browser.
      if ((window.devicePixelRatio || 1) !== laidOutRatio) layout();
      const wasCleared = cleared;
      cleared = false;
      return [canvas.width, canvas.height, wasCleared ? 1 : 0];
    },
    putPixels(rgba, x, y, width, height) {
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), x, y);
    },
    firstFrame() {
      if (this.firstFrameAt === null) this.firstFrameAt = performance.now();
      status(note ? `running; ${note}` : 'running');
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
    // Full screen is the picture with the touch keys (a phone types with them).
    toggleFullscreen() {
      if (document.fullscreenElement) {
        document.exitFullscreen();
        return;
      }
      const player = $('player');
      if (!player.requestFullscreen) return;
      player.requestFullscreen().then(() => {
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
      const module = this.module;
      const signature = filesSignature(module.FS);
      if (signature === syncedSignature) return;
      if (!storage) {
        syncedSignature = signature;
        showFileControls(module);
        return;
      }
      // Download and forget are offered as soon as the file is there, not
      // when the storage has taken it.
      showFileControls(module);
      if (syncing) {
        syncAgain = true;
        return;
      }
      syncing = true;
      module.FS.syncfs(false, (error) => {
        syncing = false;
        // Tried once for each change, failed or not: a storage that refuses
        // (a private window's) is reported once, not every frame.
        syncedSignature = signature;
        if (error) message(`cannot keep the files in the browser's storage: ${error}`);
        showFileControls(module);
        if (syncAgain) {
          syncAgain = false;
          page.syncFiles();
        }
      });
    },
    ended(statusCode, report) {
      this.result = { status: statusCode, report };
      status(statusCode === 0 ? 'ended' : report ? `failed: ${report}` : `stopped (${statusCode})`);
      showControl('again', true);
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

  // --- the bar's controls, in the bar's order (and Tab's). Each is a
  // button: its label, what it does, and the keys that press it wherever
  // the focus is (named as the window's host keys are: Ctrl, Alt, Shift,
  // then the key). A control that starts hidden is shown when it applies;
  // its keys do nothing meanwhile. `after`: where the focus goes when a
  // control pressed from the keyboard hides itself.
  const controls = [
    { id: 'sound', label: 'click for sound', title: 'Browsers start sound only after a click or a key',
      run: () => startSound(null), after: 'mute' },
    { id: 'mute', label: muted ? 'unmute' : 'mute', keys: ['Ctrl+Shift+M'], hidden: true, run: () => toggleMute(),
      description: 'mute or unmute' },
    { id: 'fullscreen', label: 'full screen', keys: ['F11', 'Alt+Enter'], run: () => page.toggleFullscreen(),
      description: 'full screen or back' },
    { id: 'screenshot', label: 'screenshot', keys: ['Ctrl+Shift+S'], title: 'Save the screen as a PNG picture',
      run: () => page.frontend && page.module.ccall('cga_browser_screenshot', null, ['number'], [page.frontend]),
      description: 'save the screen as a PNG picture' },
    ...(file ? [
      { id: 'download', label: `download ${file}`, keys: ['Ctrl+Shift+D'], hidden: true, run: () => download(),
        title: "Save the program's file", description: `save ${file}` },
      { id: 'forget', label: 'forget the saved file', hidden: true, run: () => forget(),
        title: `Remove ${file} from this browser's storage` },
    ] : []),
    { id: 'keys', label: 'download keys', title: 'Save the keys of this run so far, as a key script that replays it',
      run: () => downloadKeys() },
    { id: 'replay', label: 'replay keys', title: 'Replay a key script (or drop one on the page)',
      run: () => $('replay-file').click() },
    { id: 'again', label: 'run again', keys: ['Ctrl+Shift+A'], hidden: true, run: () => again(),
      description: 'run the program again, once it has ended', after: 'canvas' },
  ];
  const controlOf = {};
  for (const control of controls) {
    const button = document.createElement('button');
    button.type = 'button';
    button.id = control.id;
    button.textContent = control.label;
    button.hidden = !!control.hidden;
    const keyList = (control.keys || []).join(' or ');
    if (control.title || keyList) button.title = [control.title, keyList && `(${keyList})`].filter(Boolean).join(' ');
    if (control.keys) button.setAttribute('aria-keyshortcuts', control.keys.join(' ').replace(/Ctrl/g, 'Control'));
    button.addEventListener('click', (event) => {
      const fromKeyboard = event.detail === 0;
      control.run();
      // A click hands the keys back to the program (Space and Enter must not
      // press the button again); Enter or Space on the button keeps the focus
      // there, or where the control says when it has hidden itself.
      if (!fromKeyboard) focusScreen();
      else if (button.hidden || document.activeElement === document.body) {
        const next = $(control.after || 'canvas');
        (next && !next.hidden ? next : canvas).focus();
      }
    });
    $('controls').appendChild(button);
    control.button = button;
    for (const key of control.keys || []) controlOf[key] = control;
  }
  function showControl(id, shown) {
    const button = $(id);
    if (button) button.hidden = !shown;
  }
  // The keys, listed on the page (the bar's "keys").
  function describeKeys() {
    const list = $('help-keys');
    const rows = [[kLeaveKey, "out of the screen to the page's controls, and back"]];
    for (const control of controls) if (control.keys) rows.push([control.keys.join(', '), control.description]);
    rows.push(['Ctrl+Shift+V', 'type the clipboard into the program']);
    for (const [keyText, what] of rows) {
      const term = document.createElement('dt');
      term.textContent = keyText;
      const detail = document.createElement('dd');
      detail.textContent = what;
      list.append(term, detail);
    }
    $('screen-note').textContent = `Every key goes to the program while the screen has the focus; ${kLeaveKey} leaves it for the page's controls.`;
  }
  describeKeys();
  // The list opened with the mouse gives the keys back to the screen, as a
  // button does.
  document.querySelector('#help summary').addEventListener('click', (event) => {
    if (event.detail !== 0) setTimeout(focusScreen, 0);
  });

  // --- the keys: the screen's while it has the focus, the page's otherwise
  function inScreen() {
    return document.activeElement === canvas || document.activeElement === $('text');
  }
  function focusScreen() {
    if (document.activeElement !== $('text')) canvas.focus({ preventScroll: true });
  }
  function keyName(event) {
    let key = event.key === ' ' ? 'Space' : event.key;
    if (/^[a-z]$/i.test(event.key)) key = event.key.toUpperCase();
    else if (/^Key[A-Z]$/.test(event.code)) key = event.code.slice(3);  // a layout without Latin letters
    return [event.ctrlKey && 'Ctrl', event.altKey && 'Alt', event.shiftKey && 'Shift', key].filter(Boolean).join('+');
  }
  // Before the program's own handler (the document's, in its capture phase):
  // the page's keys are taken here wherever the focus is. The rest reach the
  // program only from the screen (its handler asks `keysToProgram`), and
  // elsewhere do what the browser does with them (Tab moves, Enter and Space
  // press a button, Enter follows a link).
  page.keysToProgram = inScreen;
  function routeKey(event) {
    const keyText = keyName(event);
    const control = controlOf[keyText];
    if (control || keyText === kLeaveKey) {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (event.repeat) return;
      if (control) {
        if (!control.button.hidden) control.run();
      } else if (inScreen()) {
        $('home').focus();
      } else {
        focusScreen();
      }
    }
  }
  // A link is followed with Space too, as a button is pressed.
  $('home').addEventListener('keydown', (event) => {
    if (event.key === ' ' && !event.ctrlKey && !event.altKey && !event.shiftKey) {
      event.preventDefault();
      $('home').click();
    }
  });

  // --- the canvas: the largest 4:3 rectangle that fits, at the device's
  // pixels, laid out again whenever the room for it changes (the window, the
  // bar's height when its text wraps, full screen, the touch keys)
  function layout() {
    const screen = $('screen');
    const style = getComputedStyle(screen);
    let width = screen.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    let height = screen.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
    if (width * 576 > height * 704) width = (height * 704) / 576;
    else height = (width * 576) / 704;
    width = Math.max(1, Math.floor(width));
    height = Math.max(1, Math.floor(height));
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
    const ratio = window.devicePixelRatio || 1;
    laidOutRatio = ratio;
    const pixelsWide = Math.round(width * ratio);
    const pixelsHigh = Math.round(height * ratio);
    if (canvas.width !== pixelsWide || canvas.height !== pixelsHigh) {
      // Setting either clears the canvas, however the sizes end.
      canvas.width = pixelsWide;
      canvas.height = pixelsHigh;
      cleared = true;
    }
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', () => {
    layout();
    // Full screen shows the picture and its keys alone: the keys go there.
    const shown = document.fullscreenElement;
    if (shown && !shown.contains(document.activeElement)) focusScreen();
  });
  if (window.ResizeObserver) {
    const watch = new ResizeObserver(layout);
    watch.observe($('screen'));
    watch.observe($('bar'));
  }
  canvas.addEventListener('contextrestored', () => {
    cleared = true;
  });

  // --- the screen's text for assistive technology: a row a line, the rows
  // that changed told politely (aria-live), at most once a second
  function mirrorScreen() {
    // The next look a whole second after this one, however late this one ran.
    setTimeout(mirrorScreen, kMirrorMs);
    if (!page.frontend) return;
    const rows = page.screenText().replace(/\n$/, '').split('\n');
    const mirror = $('mirror');
    while (mirror.children.length > rows.length) mirror.lastElementChild.remove();
    rows.forEach((row, i) => {
      let line = mirror.children[i];
      if (!line) {
        line = document.createElement('div');
        mirror.appendChild(line);
      }
      if (line.textContent !== row) line.textContent = row;
    });
  }
  setTimeout(mirrorScreen, kMirrorMs);

  // --- sound: browsers start it only after a click or a key
  // Audio context time (when a tone can still be scheduled) less the page's
  // clock: a tone the machine makes at wall moment W is scheduled at W plus
  // this and heard the output's latency later.
  function currentOffset() {
    return audio.currentTime - performance.now() / 1000;
  }
  function startSound(event) {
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
    // "mute" takes the place of "click for sound" once the click or key is
    // over: changed at once, the bar would move under the pointer, and the
    // click meant for a button land on another.
    const swap = () => {
      showControl('sound', false);
      showControl('mute', true);
    };
    if (!event) {
      swap();
    } else if (!soundSwapping) {
      soundSwapping = true;
      // A pointer's press ends with its click (a tap's comes a moment after
      // the finger is lifted), or a cancel (a scroll); a key's with its release.
      const ends = event.type === 'keydown' ? ['keyup'] : ['click', 'pointercancel'];
      let done = false;
      const over = () => {
        if (done) return;
        done = true;
        for (const type of ends) window.removeEventListener(type, over, true);
        setTimeout(swap, 0);  // after the click's own handlers
      };
      for (const type of ends) window.addEventListener(type, over, true);
      setTimeout(over, 2000);  // a press that ends in neither
    }
  }
  let soundSwapping = false;
  function toggleMute() {
    muted = !muted;
    if (volume) volume.gain.value = muted ? 0 : 0.1;
    $('mute').textContent = muted ? 'unmute' : 'mute';
  }
  // The sound starts at the first click or key anywhere (registered first:
  // the keys' router may stop a key from going further).
  window.addEventListener('pointerdown', startSound, true);
  window.addEventListener('keydown', startSound, true);
  window.addEventListener('keydown', routeKey, true);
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

  // --- the program's file: download, forget
  function download() {
    try {
      save(new Blob([page.module.FS.readFile(`/data/${file}`)], { type: 'application/octet-stream' }), file);
    } catch (error) {
      message(`no ${file} yet: the program writes it`);
    }
  }
  // Removes a file, or a folder with all in it.
  function removeTree(FS, path) {
    if (FS.isDir(FS.lstat(path).mode)) {
      for (const entry of FS.readdir(path)) if (entry !== '.' && entry !== '..') removeTree(FS, `${path}/${entry}`);
      FS.rmdir(path);
    } else {
      FS.unlink(path);
    }
  }
  // Whether /data holds `entry`, and its mode. Emscripten's rename over a
  // file (the safe writer's last step) leaves the replaced file's node in the
  // table of names, found by its name once the live one is gone: the
  // folder's own list is the truth, and a forgotten name is purged of such
  // ghosts.
  function keptEntry(FS, entry) {
    return FS.readdir('/data').includes(entry) ? FS.stat(`/data/${entry}`) : null;
  }
  function purgeGhosts(FS, entry) {
    const folder = FS.lookupPath('/data').node;
    for (;;) {
      let node = null;
      try {
        node = FS.lookupNode(folder, entry);
      } catch (error) {
        return;  // no node of that name
      }
      if (folder.contents && folder.contents[entry] === node) return;
      FS.hashRemoveNode(node);
    }
  }
  function forgetEntry(FS, entry) {
    if (keptEntry(FS, entry)) removeTree(FS, `/data/${entry}`);
    purgeGhosts(FS, entry);
  }
  function forget() {
    const module = page.module;
    if (!module) return;
    forgetEntry(module.FS, file);
    page.syncFiles();
    showFileControls(module);
    message(`${file} is forgotten: the program writes it again`);
  }
  // --- the run's keys: download them, or replay a key script
  function downloadKeys() {
    save(new Blob([page.keysScript()], { type: 'text/plain' }), `${name}-${stamp()}.keys`);
  }
  // A key script to replay: chosen, or dropped anywhere on the page.
  function replayFile(file) {
    if (!file) return;
    file.text().then((script) => page.replay(script, file.name),
      (error) => message(`cannot read ${file.name}: ${error}`));
  }
  $('replay-file').addEventListener('change', (event) => {
    replayFile(event.target.files[0]);
    event.target.value = '';
  });
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    replayFile(event.dataTransfer && event.dataTransfer.files[0]);
  });
  function filesSignature(FS) {
    const entries = [];
    for (const entry of FS.readdir('/data')) {
      if (entry === '.' || entry === '..') continue;
      const stat = FS.stat(`/data/${entry}`);
      entries.push(`${entry}:${stat.mode}:${stat.size}:${stat.mtime.getTime()}`);
    }
    return entries.join('/');
  }
  function showFileControls(module) {
    if (!file) return;
    const found = keptEntry(module.FS, file);
    showControl('download', !!found && module.FS.isFile(found.mode));
    showControl('forget', storage && !!found);
  }
  function again() {
    if (page.frontend) page.module.ccall('cga_browser_dismiss', null, ['number'], [page.frontend]);
    run();
  }

  // --- paste, and the keys of touch screens
  document.addEventListener('paste', (event) => {
    const pasted = event.clipboardData && event.clipboardData.getData('text/plain');
    if (!pasted || !page.frontend || !inScreen()) return;
    type(pasted);
    event.preventDefault();
  });
  const touch = window.matchMedia('(pointer: coarse)').matches || params.get('touch') === '1';
  if (touch && keys.length > 0) {
    const row = $('touch');
    row.setAttribute('aria-label', `${title}'s keys`);
    for (const [label, code, key] of keys) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      if (code === 'text') button.setAttribute('aria-label', 'open the keyboard to type');
      const act = () => {
        if (code === 'text') $('text').focus();
        else press(code, key);
      };
      button.addEventListener('pointerdown', (event) => {
        event.preventDefault();  // the focus stays where it is
        act();
      });
      // Enter or Space on the key (a click without a pointer).
      button.addEventListener('click', (event) => {
        if (event.detail === 0) act();
      });
      row.appendChild(button);
    }
    row.hidden = false;
  }
  // A tap on the picture: the device's own keyboard where the program reads
  // lines of text, else the program's first key (TUMBRIX drops the ball,
  // PLONT goes on, PALAVIS ends).
  canvas.addEventListener('click', (event) => {
    if (event.pointerType !== 'touch' || keys.length === 0) return;
    if (readsText) $('text').focus();
    else press(keys[0][1], keys[0][2]);
  });
  // The device's own keyboard types into a hidden field: what it inserts
  // is typed (a physical keyboard's keys reach the program before it).
  $('text').addEventListener('input', (event) => {
    type(event.target.value);
    event.target.value = '';
  });

  // --- the program: its files (from the browser's storage where it keeps
  // one), then main()
  function mountFiles(module) {
    return new Promise((resolve) => {
      const FS = module.FS;
      FS.mkdir('/data');
      let indexedDB = null;
      try {
        indexedDB = window.indexedDB;
      } catch (error) {
        // a browser that forbids storage may throw on reading it at all
      }
      storage = !!(file && indexedDB);
      const begin = () => {
        FS.chdir('/data');
        page.keptFiles = FS.readdir('/data').filter((entry) => entry !== '.' && entry !== '..');
        syncedSignature = filesSignature(FS);
        showFileControls(module);
        resolve();
      };
      if (!storage) {
        if (file && !note) {
          note = `${file} will not be kept: this browser gives the page no storage`;
          message(note);
        }
        begin();
        return;
      }
      FS.mount(FS.filesystems.IDBFS, {}, '/data');
      FS.syncfs(true, (error) => {
        if (error) message(`cannot read the files kept in the browser: ${error}`);
        // A temporary of the programs' safe writer (".NAME.part") is a write
        // that never finished: the file it was for is whole without it.
        for (const entry of FS.readdir('/data')) {
          if (/^\..+\.part$/.test(entry)) forgetEntry(FS, entry);
        }
        // What the program cannot read as its file (a folder of that name)
        // would fail every run: it goes, and the storage with it.
        const kept = keptEntry(FS, file);
        if (kept && !FS.isFile(kept.mode)) {
          forgetEntry(FS, file);
          FS.syncfs(false, () => {});
          message(`the saved ${file} could not be read: it is forgotten`);
        }
        begin();
      });
    });
  }
  // `replay`: a key script ({script, fileName}) that the run plays.
  let compiled = null;
  page.compiles = 0;
  function compiledProgram() {
    if (!compiled) {
      page.compiles += 1;
      const wasm = `${name}.wasm`;
      const bytes = () => fetch(wasm).then((reply) => {
        if (!reply.ok) throw new Error(`${wasm}: ${reply.status} ${reply.statusText}`);
        return reply.arrayBuffer();
      }).then((buffer) => WebAssembly.compile(buffer));
      // Compiled as it arrives where the server names its type.
      compiled = WebAssembly.compileStreaming ? WebAssembly.compileStreaming(fetch(wasm)).catch(bytes) : bytes();
      compiled.catch(() => {
        compiled = null;  // tried again at the next run
      });
    }
    return compiled;
  }
  async function run(replay = null) {
    showControl('again', false);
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
      // Every run is a new instance of the one compiled program: compiling
      // it again for each run left the browser's process a megabyte and
      // more larger each time.
      instantiateWasm(imports, receive) {
        compiledProgram()
          .then((compiled) => WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled)))
          .catch((error) => message(`cannot start the program: ${error}`));
        return {};
      },
    });
    page.module = module;
    await mountFiles(module);
    layout();
    cleared = true;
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
  focusScreen();
  run().catch((error) => message(`cannot start the program: ${error}`));
}
