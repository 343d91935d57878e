// The page's half of the web backend (an Emscripten JavaScript library): the canvas, the key events,
// the frame wait's sleeps, the message overlay, the saved files in IndexedDB and the WebAudio graph.
//
// The page hands its elements over in Module.page (see web/page.js): canvas, message, messageText,
// messageOk, onState(state, detail). Everything a test needs to see is on window.quirvane:
//   frame        the number of the frame wait in progress (as the headless runner counts them)
//   state        "loading", "running", "message", "ended"
//   trace        the game's traced events, "FRAME WORDS" as the headless runner logs them
//   audio        what reached the audio graph, one record per command, in order
//   saves        { pending, done, failed }: saved files copied to the browser's storage
//   capture(f)   a promise of the canvas's RGBA bytes as they were on screen during frame f
//   beforeStart  a list of functions called with FS once the files are in place, before the game starts

var LibraryQuirvaneWeb = {
  $QW__deps: ['$FS', '$IDBFS', '$PATH_FS', '$callUserCallback', '$QWAudio'],
  $QW__postset: 'QW.init();',
  $QW: {
    page: null,
    canvas: null,
    context: null,
    image: null,
    keys: [],
    downByCode: {},
    closeRequested: false,
    hook: null,
    captures: [],
    frameTimes: null,
    channel: null,
    channelWake: null,
    gameDir: '/game',
    savedDir: '/saved',
    syncing: false,
    syncScheduled: false,
    syncAgain: false,
    audio: null,

    init: function() {
      if (QW.hook) return;
      QW.page = Module['page'] || {};
      QW.frameTimes = new Float64Array(65536);
      QW.hook = {
        frame: -1,
        state: 'loading',
        trace: [],
        audio: [],
        saves: { pending: 0, done: 0, failed: 0 },
        capture: function(frame) {
          return new Promise(function(resolve) { QW.captures.push({ frame: frame, resolve: resolve }); });
        },
        beforeStart: (window.quirvane && window.quirvane.beforeStart) || [],
        requestClose: function() { QW.closeRequested = true; },
        // When frame wait number f began (performance.now(), the last 65536 frames).
        frameTime: function(f) { return QW.frameTimes[f & 65535]; },
        toggleFullscreen: function() { QW.toggleFullscreen(); },
      };
      window.quirvane = QW.hook;
      QW.canvas = QW.page.canvas || Module['canvas'];
      QW.context = QW.canvas.getContext('2d', { alpha: false });
      QW.channel = new MessageChannel();
      QW.channel.port1.onmessage = function() {
        var wake = QW.channelWake;
        QW.channelWake = null;
        if (wake) callUserCallback(wake);
      };
      QW.listenToKeys();
      QW.audio = QWAudio;
      QWAudio.log = QW.hook.audio;
    },

    setState: function(state, detail) {
      QW.hook.state = state;
      if (QW.page.onState) QW.page.onState(state, detail);
    },

    // The virtual-key code of a key event: a letter or digit by what the key types (so the menu's
    // letters are where the keyboard shows them), everything else by the key's place.
    virtualKey: function(e) {
      if (e.key && e.key.length === 1) {
        var c = e.key.toUpperCase().charCodeAt(0);
        if ((c >= 65 && c <= 90) || (c >= 48 && c <= 57)) return c;
      }
      var code = e.code || '';
      var named = {
        Space: 32, Escape: 27, Enter: 13, NumpadEnter: 13, Backspace: 8, Tab: 9,
        ShiftLeft: 16, ShiftRight: 16, ControlLeft: 17, ControlRight: 17, AltLeft: 18, AltRight: 18,
        Pause: 19, PageUp: 33, PageDown: 34, End: 35, Home: 36,
        ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, Insert: 45, Delete: 46,
      };
      if (named[code] !== undefined) return named[code];
      var m = /^Key([A-Z])$/.exec(code) || /^Digit([0-9])$/.exec(code);
      if (m) return m[1].charCodeAt(0);
      m = /^F([0-9]{1,2})$/.exec(code);
      if (m && +m[1] >= 1 && +m[1] <= 12) return 111 + +m[1];
      m = /^Numpad([0-9])$/.exec(code);
      if (m) return 96 + +m[1];
      return 0;
    },

    // Keys the browser would act on itself (scrolling the page, full screen) while the game has focus.
    keepFromBrowser: { Space: 1, ArrowLeft: 1, ArrowUp: 1, ArrowRight: 1, ArrowDown: 1, F11: 1 },

    listenToKeys: function() {
      var target = QW.canvas;
      target.addEventListener('keydown', function(e) {
        if (QW.keepFromBrowser[e.code]) e.preventDefault();
        if (e.code === 'F11' || (e.code === 'Enter' || e.code === 'NumpadEnter') && e.altKey) {
          e.preventDefault();
          if (!e.repeat) QW.toggleFullscreen();
          return;
        }
        if (QW.hook.state === 'ended') return;  // nobody reads the keys any more
        QWAudio.unlock();
        if (e.repeat) return;
        var vk = QW.virtualKey(e);
        if (!vk) return;
        QW.downByCode[e.code] = vk;
        QW.keys.push(vk * 2 + 1);
      });
      target.addEventListener('keyup', function(e) {
        if (QW.keepFromBrowser[e.code]) e.preventDefault();
        if (QW.hook.state === 'ended') return;
        var vk = QW.downByCode[e.code];
        delete QW.downByCode[e.code];
        if (vk === undefined) vk = QW.virtualKey(e);
        if (vk) QW.keys.push(vk * 2);
      });
      // A key held while the focus goes elsewhere never sends its key-up.
      var letGo = function() {
        QW.downByCode = {};
        QW.keys.push(-1);
      };
      target.addEventListener('blur', letGo);
      window.addEventListener('blur', letGo);
      document.addEventListener('visibilitychange', function() { if (document.hidden) letGo(); });
      target.addEventListener('pointerdown', function() { target.focus(); QWAudio.unlock(); });
    },

    toggleFullscreen: function() {
      var element = QW.page.fullscreenElement || QW.canvas;
      if (document.fullscreenElement) {
        document.exitFullscreen();
      } else if (element.requestFullscreen) {
        element.requestFullscreen().then(function() { QW.canvas.focus(); }, function() {});
      }
    },

    // The player's files in the game directory are mirrored in the browser's storage: every file the
    // game puts in place by renaming (its saves write a temporary file and rename it over the old one)
    // is copied there at once, and a file the game removes is removed there. The game's steps of one
    // save run without a break, so the storage is written once they are all done and always holds a
    // state the game itself has been in.
    watchSaves: function() {
      var rename = FS.rename, unlink = FS.unlink;
      FS.rename = function(oldPath, newPath) {
        rename.call(FS, oldPath, newPath);
        QW.fileSaved(newPath);
      };
      FS.unlink = function(path) {
        unlink.call(FS, path);
        QW.fileRemoved(path);
      };
    },

    // The file's path below the game directory, or null for a file elsewhere or a temporary one.
    savedName: function(path) {
      var full = PATH_FS.resolve(path);
      var prefix = QW.gameDir + '/';
      if (full.indexOf(prefix) !== 0 || /\.tmp$/.test(full)) return null;
      return full.substr(prefix.length);
    },

    fileRemoved: function(path) {
      var relative = QW.savedName(path);
      if (relative === null || !FS.analyzePath(QW.savedDir + '/' + relative).exists) return;
      try {
        FS.unlink(QW.savedDir + '/' + relative);
      } catch (e) {
        QW.hook.saves.failed++;
        console.warn('Quirvane: could not remove ' + relative + ' from the browser: ' + e);
        return;
      }
      QW.hook.saves.pending++;
      QW.scheduleSync();
    },

    fileSaved: function(path) {
      var relative = QW.savedName(path);
      if (relative === null) return;
      var full = QW.gameDir + '/' + relative;
      try {
        var parts = relative.split('/');
        var dir = QW.savedDir;
        for (var i = 0; i + 1 < parts.length; i++) {
          dir += '/' + parts[i];
          if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
        }
        FS.writeFile(QW.savedDir + '/' + relative, FS.readFile(full));
      } catch (e) {
        QW.hook.saves.failed++;
        console.warn('Quirvane: could not keep ' + relative + ' in the browser: ' + e);
        return;
      }
      QW.hook.saves.pending++;
      QW.scheduleSync();
    },

    scheduleSync: function() {
      if (QW.syncScheduled) return;
      QW.syncScheduled = true;
      // After the game's current stretch of work, that is, at its next sleep.
      Promise.resolve().then(function() {
        QW.syncScheduled = false;
        QW.sync();
      });
    },

    sync: function() {
      if (QW.syncing) {
        QW.syncAgain = true;
        return;
      }
      QW.syncing = true;
      var counted = QW.hook.saves.pending;
      FS.syncfs(false, function(err) {
        QW.syncing = false;
        QW.hook.saves.pending -= counted;
        if (err) {
          QW.hook.saves.failed += counted;
          console.warn('Quirvane: the browser did not keep the saved files: ' + err);
        } else {
          QW.hook.saves.done += counted;
        }
        if (QW.syncAgain) {
          QW.syncAgain = false;
          QW.sync();
        }
      });
    },

    copyTree: function(from, to) {
      FS.readdir(from).forEach(function(name) {
        if (name === '.' || name === '..') return;
        var source = from + '/' + name, target = to + '/' + name;
        if (FS.isDir(FS.stat(source).mode)) {
          if (!FS.analyzePath(target).exists) FS.mkdir(target);
          QW.copyTree(source, target);
        } else {
          FS.writeFile(target, FS.readFile(source));
        }
      });
    },

    frameStarted: function(frame) {
      // What was on screen during the frame that ends now.
      var ended = frame - 1;
      if (QW.captures.length) {
        var keep = [];
        QW.captures.forEach(function(c) {
          if (c.frame === ended) {
            var data = QW.context.getImageData(0, 0, QW.canvas.width, QW.canvas.height).data;
            c.resolve(new Uint8Array(data.buffer.slice(0)));
          } else if (c.frame < ended) {
            c.resolve(null);
          } else {
            keep.push(c);
          }
        });
        QW.captures = keep;
      }
      QW.hook.frame = frame;
      QW.frameTimes[frame & 65535] = performance.now();
    },
  },

  // The audio graph: one buffer and gain per alias, one voice for the effects. Nothing sounds before
  // the first key press (the browser allows sound only after one; the title is silent anyway), but the
  // commands are carried out on the graph all the same.
  $QWAudio: {
    context: null,
    aliases: {},
    music: null,
    effectBuffers: {},
    nextEffect: 0,
    effectVoice: null,
    log: [],

    unlock: function() {
      try {
        if (!QWAudio.context) QWAudio.context = new AudioContext();
        if (QWAudio.context.state === 'suspended') QWAudio.context.resume();
      } catch (e) {
        console.warn('Quirvane: no sound (' + e + ')');
      }
    },

    record: function(entry) {
      entry.frame = QW.hook ? QW.hook.frame : -1;
      QWAudio.log.push(entry);
    },

    makeBuffer: function(samples, frames, channels, rate) {
      var buffer = new AudioBuffer({ length: frames, numberOfChannels: channels, sampleRate: rate });
      for (var c = 0; c < channels; c++) {
        buffer.copyToChannel(HEAPF32.subarray((samples >> 2) + c * frames, (samples >> 2) + (c + 1) * frames), c);
      }
      return buffer;
    },

    open: function(name, file, kind, volume) {
      var alias = { name: name, file: file, kind: kind, volume: volume, buffer: null, voice: null,
                    gain: null, pending: null, closed: false };
      QWAudio.aliases[name.toLowerCase()] = alias;
      return alias;
    },

    find: function(name) { return QWAudio.aliases[name.toLowerCase()] || null; },

    // Starts the alias's buffer at offset seconds; false when there is nothing to play from there.
    start: function(alias, offset) {
      var ctx = QWAudio.context;
      if (!ctx || !alias.buffer || offset >= alias.buffer.duration) return false;
      if (!alias.gain) {
        alias.gain = ctx.createGain();
        alias.gain.gain.value = alias.volume;
        alias.gain.connect(ctx.destination);
      }
      var voice = ctx.createBufferSource();
      voice.buffer = alias.buffer;
      voice.connect(alias.gain);
      voice.onended = function() { if (alias.voice === voice) alias.voice = null; };
      voice.start(0, offset);
      alias.voice = voice;
      return true;
    },

    silence: function(alias) {
      alias.pending = null;
      if (!alias.voice) return false;
      var voice = alias.voice;
      alias.voice = null;
      try { voice.stop(); } catch (e) {}
      voice.disconnect();
      return true;
    },

    play: function(name, fromMs) {
      var alias = QWAudio.find(name);
      if (!alias) return;
      QWAudio.silence(alias);
      var entry = { command: 'play', alias: alias.name, from: fromMs, kind: alias.kind, started: false };
      if (alias.kind === 'music') {
        // One piece at a time, as on the game's other platforms.
        if (QWAudio.music && QWAudio.music !== alias) QWAudio.silence(QWAudio.music);
        QWAudio.music = alias;
        if (!alias.buffer) {
          alias.pending = { from: fromMs / 1000, since: performance.now() };
          entry.waitsForDecoding = true;
        }
      }
      if (alias.buffer) entry.started = QWAudio.start(alias, fromMs / 1000);
      if (!QWAudio.context) entry.locked = true;
      entry.duration = alias.buffer ? alias.buffer.duration : null;
      QWAudio.record(entry);
    },

    stop: function(name) {
      var alias = QWAudio.find(name);
      if (!alias) return;
      QWAudio.record({ command: 'stop', alias: alias.name, wasPlaying: QWAudio.silence(alias) });
    },

    close: function(name) {
      var alias = QWAudio.find(name);
      if (!alias) return;
      var wasPlaying = QWAudio.silence(alias);
      if (alias.gain) alias.gain.disconnect();
      alias.closed = true;
      if (QWAudio.music === alias) QWAudio.music = null;
      delete QWAudio.aliases[name.toLowerCase()];
      QWAudio.record({ command: 'close', alias: alias.name, wasPlaying: wasPlaying });
    },
  },

  quirvane_web_now: function() { return performance.now(); },

  quirvane_web_sleep__deps: ['$QW', '$safeSetTimeout'],
  quirvane_web_sleep: function(ms) {
    Asyncify.handleSleep(function(wakeUp) { safeSetTimeout(wakeUp, ms); });
  },

  quirvane_web_yield__deps: ['$QW'],
  quirvane_web_yield: function() {
    Asyncify.handleSleep(function(wakeUp) {
      QW.channelWake = wakeUp;
      QW.channel.port2.postMessage(0);
    });
  },

  quirvane_web_take_keys__deps: ['$QW'],
  quirvane_web_take_keys: function(out, max) {
    var n = Math.min(max, QW.keys.length);
    for (var i = 0; i < n; i++) HEAP32[(out >> 2) + i] = QW.keys[i];
    QW.keys.splice(0, n);
    return n;
  },

  quirvane_web_close_requested__deps: ['$QW'],
  quirvane_web_close_requested: function() {
    var asked = QW.closeRequested;
    QW.closeRequested = false;
    return asked ? 1 : 0;
  },

  quirvane_web_frame__deps: ['$QW'],
  quirvane_web_frame: function(frame) { QW.frameStarted(frame); },

  quirvane_web_present__deps: ['$QW'],
  quirvane_web_present: function(rgba, width, height) {
    var canvas = QW.canvas;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    if (!QW.image || QW.image.width !== width || QW.image.height !== height) {
      QW.image = QW.context.createImageData(width, height);
    }
    QW.image.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
    QW.context.putImageData(QW.image, 0, 0);
    if (QW.hook.firstTitleAt === undefined && QW.hook.frame >= 0) QW.hook.firstTitleAt = performance.now();
  },

  quirvane_web_set_caption__deps: ['$QW'],
  quirvane_web_set_caption: function(text, length) { document.title = UTF8ToString(text, length); },

  quirvane_web_show_window__deps: ['$QW'],
  quirvane_web_show_window: function() {
    QW.setState('running');
    QW.canvas.focus();
  },

  quirvane_web_destroy_window__deps: ['$QW'],
  quirvane_web_destroy_window: function() { QW.canvas.classList.add('closed'); },

  quirvane_web_message_box__deps: ['$QW'],
  quirvane_web_message_box: function(text, length) {
    var message = UTF8ToString(text, length);
    QW.hook.trace.push((QW.hook.frame < 0 ? 0 : QW.hook.frame) + ' msgbox ' + message);
    Asyncify.handleSleep(function(wakeUp) {
      var page = QW.page;
      var previous = QW.hook.state;
      page.messageText.textContent = message;
      page.message.hidden = false;
      QW.setState('message', message);
      page.messageOk.focus();
      var close = function(e) {
        if (e && e.type === 'keydown' && e.key !== 'Enter' && e.key !== 'Escape' && e.key !== ' ') return;
        if (e) e.preventDefault();
        page.messageOk.removeEventListener('click', close);
        page.message.removeEventListener('keydown', close);
        page.message.hidden = true;
        QW.keys.length = 0;
        QW.setState(previous === 'loading' ? 'loading' : 'running');
        QW.canvas.focus();
        callUserCallback(wakeUp);
      };
      page.messageOk.addEventListener('click', close);
      page.message.addEventListener('keydown', close);
    });
  },

  quirvane_web_trace__deps: ['$QW'],
  quirvane_web_trace: function(frame, text, length) {
    QW.hook.trace.push(frame + ' ' + UTF8ToString(text, length));
  },

  quirvane_web_game_ended__deps: ['$QW'],
  quirvane_web_game_ended: function(code) {
    QWAudio.unlock = function() {};
    for (var name in QWAudio.aliases) QWAudio.close(QWAudio.aliases[name].name);
    if (QWAudio.effectVoice) try { QWAudio.effectVoice.stop(); } catch (e) {}
    QW.setState('ended', code);
  },

  quirvane_web_restore_saved_files__deps: ['$QW'],
  quirvane_web_restore_saved_files: function(dir, length) {
    QW.init();
    QW.gameDir = UTF8ToString(dir, length);
    Asyncify.handleSleep(function(wakeUp) {
      var begin = function() {
        QW.watchSaves();
        try {
          QW.hook.beforeStart.forEach(function(f) { f(FS); });
        } catch (e) {
          console.warn('Quirvane: a start hook failed: ' + e);
        }
        callUserCallback(wakeUp);
      };
      try {
        if (!FS.analyzePath(QW.savedDir).exists) FS.mkdir(QW.savedDir);
        FS.mount(IDBFS, {}, QW.savedDir);
      } catch (e) {
        console.warn('Quirvane: records and settings will not be kept (' + e + ')');
        begin();
        return;
      }
      FS.syncfs(true, function(err) {
        if (err) {
          console.warn('Quirvane: the saved records and settings could not be read (' + err + ')');
        } else {
          QW.copyTree(QW.savedDir, QW.gameDir);
        }
        begin();
      });
    });
  },

  quirvane_web_audio_open_wave__deps: ['$QW', '$QWAudio'],
  quirvane_web_audio_open_wave: function(alias, file, samples, frames, channels, rate, volume) {
    var a = QWAudio.open(UTF8ToString(alias), UTF8ToString(file), 'wave', volume);
    a.buffer = QWAudio.makeBuffer(samples, frames, channels, rate);
    QWAudio.record({ command: 'open', alias: a.name, file: a.file, kind: 'wave', duration: a.buffer.duration });
  },

  quirvane_web_audio_open_music__deps: ['$QW', '$QWAudio'],
  quirvane_web_audio_open_music: function(alias, file, bytes, size, volume) {
    var a = QWAudio.open(UTF8ToString(alias), UTF8ToString(file), 'music', volume);
    var encoded = HEAPU8.slice(bytes, bytes + size).buffer;
    QWAudio.record({ command: 'open', alias: a.name, file: a.file, kind: 'music' });
    // Decoding needs no sound device, so an offline context does it before the first key press.
    new OfflineAudioContext(2, 1, 44100).decodeAudioData(encoded).then(function(buffer) {
      if (a.closed) return;
      a.buffer = buffer;
      a.decoded = true;
      if (a.pending) {
        var p = a.pending;
        a.pending = null;
        QWAudio.start(a, p.from + (performance.now() - p.since) / 1000);
      }
    }, function(err) {
      console.warn('Quirvane: ' + a.file + ' cannot be played (' + err + ')');
    });
  },

  quirvane_web_audio_open_null__deps: ['$QW', '$QWAudio'],
  quirvane_web_audio_open_null: function(alias) {
    var a = QWAudio.open(UTF8ToString(alias), 'null', 'null', 0);
    QWAudio.record({ command: 'open', alias: a.name, file: 'null', kind: 'null' });
  },

  quirvane_web_audio_play__deps: ['$QWAudio'],
  quirvane_web_audio_play: function(alias, fromMs) { QWAudio.play(UTF8ToString(alias), fromMs); },

  quirvane_web_audio_stop__deps: ['$QWAudio'],
  quirvane_web_audio_stop: function(alias) { QWAudio.stop(UTF8ToString(alias)); },

  quirvane_web_audio_close__deps: ['$QWAudio'],
  quirvane_web_audio_close: function(alias) { QWAudio.close(UTF8ToString(alias)); },

  quirvane_web_audio_effect_buffer__deps: ['$QWAudio'],
  quirvane_web_audio_effect_buffer: function(samples, frames, channels, rate) {
    var id = QWAudio.nextEffect++;
    QWAudio.effectBuffers[id] = QWAudio.makeBuffer(samples, frames, channels, rate);
    return id;
  },

  quirvane_web_audio_effect_release__deps: ['$QWAudio'],
  quirvane_web_audio_effect_release: function(id) { delete QWAudio.effectBuffers[id]; },

  quirvane_web_audio_effect_play__deps: ['$QWAudio'],
  quirvane_web_audio_effect_play: function(id, tag, length, volume) {
    var ctx = QWAudio.context;
    if (QWAudio.effectVoice) {
      try { QWAudio.effectVoice.stop(); } catch (e) {}
      QWAudio.effectVoice.disconnect();
      QWAudio.effectVoice = null;
    }
    var buffer = QWAudio.effectBuffers[id];
    var entry = { command: 'effect', file: UTF8ToString(tag, length), started: false };
    if (buffer && ctx) {
      if (!QWAudio.effectGain) {
        QWAudio.effectGain = ctx.createGain();
        QWAudio.effectGain.gain.value = volume;
        QWAudio.effectGain.connect(ctx.destination);
      }
      var voice = ctx.createBufferSource();
      voice.buffer = buffer;
      voice.connect(QWAudio.effectGain);
      voice.start();
      QWAudio.effectVoice = voice;
      entry.started = true;
    }
    if (!buffer) entry.silent = true;
    if (!ctx) entry.locked = true;
    QWAudio.record(entry);
  },
};

mergeInto(LibraryManager.library, LibraryQuirvaneWeb);
