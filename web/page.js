// The page around the game: hands the canvas and the message overlay to the game's web backend, shows
// loading and the end of the game, and offers full screen, a record to download and a shared run to
// race as a ghost. Loaded before quirvane.js, which reads Module.
'use strict';

(function() {
  var byId = function(id) { return document.getElementById(id); };
  var canvas = byId('screen');
  var status = byId('status'), statusText = byId('status-text'), reload = byId('reload');
  var note = byId('note');
  var gameDir = '/game';
  var kRunBytes = 4004, kMaxRunTime = 10799;

  var say = function(text) { note.textContent = text; };
  var backToGame = function() { canvas.focus(); };

  window.Module = {
    canvas: canvas,
    page: {
      canvas: canvas,
      fullscreenElement: byId('stage'),
      message: byId('message'),
      messageText: byId('message-text'),
      messageOk: byId('message-ok'),
      onState: function(state, detail) {
        if (state === 'running') {
          status.hidden = true;
        } else if (state === 'ended') {
          statusText.textContent = detail === 0 ? 'The game has ended.' : 'The game could not go on.';
          reload.hidden = false;
          status.hidden = false;
        }
      },
    },
    print: function(text) { console.log(text); },
    printErr: function(text) { console.warn(text); },
    setStatus: function(text) {
      // "Downloading data... (done/total)" while the game's files come in.
      var m = /\((\d+)\/(\d+)\)/.exec(text || '');
      if (m && +m[2] > 0) statusText.textContent = 'Loading… ' + Math.floor(100 * m[1] / m[2]) + ' %';
    },
    onAbort: function(what) {
      statusText.textContent = 'The game stopped: ' + what;
      reload.hidden = false;
      status.hidden = false;
    },
  };

  reload.addEventListener('click', function() { location.reload(); });
  byId('fullscreen').addEventListener('click', function() {
    if (window.quirvane) window.quirvane.toggleFullscreen();
  });
  byId('quit').addEventListener('click', function() {
    if (window.quirvane) window.quirvane.requestClose();
  });

  // ---- the player's records, to keep or to share
  var records = byId('record');
  var recordName = function(file) {
    var m = /^hsr0(\d)([12])\.rpl$/.exec(file);
    return m ? 'course ' + m[1] + (m[2] === '1' ? ', best run' : ', second run') : null;
  };
  var runTime = function(bytes) {
    var t = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getInt32(kRunBytes - 4, true);
    return t >= 1 && t <= kMaxRunTime ? t : 0;
  };
  var seconds = function(frames) { return (frames / 60).toFixed(2) + ' s'; };
  var listRecords = function() {
    var fs = window.Module.FS;
    var chosen = records.value;
    records.textContent = '';
    var files = [];
    try {
      files = fs.readdir(gameDir + '/gst').filter(recordName).sort();
    } catch (e) {}
    files.forEach(function(file) {
      var time = runTime(fs.readFile(gameDir + '/gst/' + file));
      if (!time) return;
      var option = document.createElement('option');
      option.value = file;
      option.textContent = recordName(file) + ' (' + seconds(time) + ')';
      records.appendChild(option);
    });
    if (!records.options.length) {
      var none = document.createElement('option');
      none.textContent = 'no records yet';
      none.value = '';
      records.appendChild(none);
    }
    records.value = chosen;
    if (records.selectedIndex < 0) records.selectedIndex = 0;
  };
  records.addEventListener('focus', listRecords);
  records.addEventListener('pointerdown', listRecords);
  byId('download').addEventListener('click', function() {
    listRecords();
    var file = records.value;
    if (!file) {
      say('There is no record yet: finish a race first.');
      return;
    }
    var bytes = window.Module.FS.readFile(gameDir + '/gst/' + file);
    var link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.download = file;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(link.href); }, 10000);
    say('Downloaded ' + file + ' (' + recordName(file) + ').');
    backToGame();
  });

  // ---- someone else's run as a ghost: ghost 8 of both ghost sets of the chosen course, until the
  // page is left (the shipped ghost comes back then; the player's own records are never touched).
  var ghostFile = byId('ghost-file');
  byId('load-ghost').addEventListener('click', function() { ghostFile.click(); });
  ghostFile.addEventListener('change', function() {
    var file = ghostFile.files[0];
    ghostFile.value = '';
    if (!file) return;
    var course = byId('ghost-course').value;
    file.arrayBuffer().then(function(buffer) {
      var bytes = new Uint8Array(buffer);
      var time = bytes.length === kRunBytes ? runTime(bytes) : 0;
      if (!time) {
        say(file.name + ' is not a recorded run (a run file has ' + kRunBytes + ' bytes and a time).');
        return;
      }
      var fs = window.Module.FS;
      ['s', 'f'].forEach(function(set) { fs.writeFile(gameDir + '/gst/gst0' + course + '8' + set + '.rpl', bytes); });
      say('From the next race on course ' + course + ' with a ghost set, ghost 8 drives ' + file.name +
          ' (' + seconds(time) + ').');
      backToGame();
    }, function(e) {
      say(file.name + ' could not be read: ' + e);
    });
  });
})();
