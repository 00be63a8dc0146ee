// The shell's page-side bridge, put into every HTML page the page host serves,
// before the page's own scripts. It defines the global window.__BRIDGE__:
//   invoke(command, args)        -> Promise of the command's JSON result, or
//                                   rejected with the command's error text;
//   listen(event, handler)       -> Promise of a function that stops listening;
//                                   the handler receives {event, payload};
//   call(group, operation, args) -> Promise of a shell facility's result.
// The host puts the product's name in place of the quoted placeholder below.
//
// The key arrives in the address's fragment, which the browser never sends in
// a request; it is kept in the tab's session storage so that a reload keeps
// working, and travels only in a request header.
(function () {
  'use strict';
  if (window.__BRIDGE__) return;
  var PRODUCT = "{{PRODUCT_NAME}}";
  var GONE_TEXT = PRODUCT + ' is not running. Close this window; starting ' + PRODUCT +
    ' opens a new one.';
  var KEY_NAME = '__bridge_key';
  var fragment = (window.location.hash || '').replace(/^#/, '');
  var key = '';
  if (/^[0-9a-f]{64}$/.test(fragment)) {
    key = fragment;
    try { window.sessionStorage.setItem(KEY_NAME, key); } catch (e) {}
  } else {
    try { key = window.sessionStorage.getItem(KEY_NAME) || ''; } catch (e) {}
  }
  var pageId = '';
  var bytes = new Uint8Array(16);
  window.crypto.getRandomValues(bytes);
  for (var i = 0; i < bytes.length; i++) pageId += (bytes[i] + 256).toString(16).slice(1);

  function headers(json) {
    var h = { 'X-Bridge-Key': key, 'X-Bridge-Page': pageId };
    if (json) h['Content-Type'] = 'application/json';
    return h;
  }

  // Set once the program has said that it ended (its exit frame): the page
  // never asks anything of the host again.
  var exited = false;
  // Set while the program seems gone (see GONE_TRIES): the page's line says
  // so, and calls are refused with GONE_TEXT without trying the host, until
  // the stream's next try is answered.
  var gone = false;

  // The host answers 503 only to a request it has not run: every connection
  // of it was taken (a page that loads while its program is busy). Such a
  // request is sent again, a little later each time, until BUSY_FOR_MS have
  // passed; only then does it fail, saying so in words.
  var BUSY_RETRY_FIRST_MS = 250;
  var BUSY_RETRY_MAX_MS = 2000;
  var BUSY_FOR_MS = 15000;
  var BUSY_TEXT = PRODUCT + ' is too busy to answer just now. Try again in a moment.';

  function later(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  }

  function post(path, body) {
    var text = JSON.stringify(body);
    var started = performance.now();
    var wait = BUSY_RETRY_FIRST_MS;
    function send() {
      if (exited || gone) return Promise.reject(GONE_TEXT);
      return fetch('/__bridge/' + path, {
        method: 'POST', headers: headers(true), body: text, cache: 'no-store'
      }).then(function (response) {
        if (response.status === 503) {
          if (performance.now() - started + wait > BUSY_FOR_MS) throw BUSY_TEXT;
          var waited = later(wait).then(send);
          wait = Math.min(wait * 2, BUSY_RETRY_MAX_MS);
          return waited;
        }
        if (!response.ok) throw 'bridge request refused: HTTP ' + response.status;
        return response.json().then(function (answer) {
          if (answer && answer.ok === true) return answer.value;
          throw answer ? answer.error : 'bridge request failed';
        });
      }, function (e) {
        throw exited || gone ? GONE_TEXT : 'bridge request failed: ' + String(e);
      });
    }
    return send();
  }

  // The stream is reopened for as long as the page lives, until its program
  // says it has ended; while the host answers, never slower than once a
  // second: the host counts a window whose page has had no stream for 1.5 s
  // as closed.
  var RETRY_FIRST_MS = 250;
  var RETRY_MAX_MS = 1000;
  // The program seems gone (killed, crashed) once this many tries in a row,
  // over at least GONE_AFTER_MS, found nobody at the host's port. A host whose
  // connections are all taken still answers each try (503), so a busy host is
  // never taken for a gone one, however long it stays busy. Nobody answering
  // is no proof, though (a cut connection, a network change, a machine waking
  // from sleep): the page keeps looking, cheaply, every GONE_RETRY_MS, and its
  // program is back at its first answer, a busy host's 503 included.
  var GONE_TRIES = 4;
  var GONE_AFTER_MS = 2000;
  var GONE_RETRY_MS = 3000;
  var unanswered = 0;
  var firstUnansweredAt = 0;
  var attempt = 0;
  var handlers = {};
  var nextHandler = 1;
  var streaming = false;
  var streamsOpened = 0;
  var notice = null;

  function deliver(message) {
    var list = handlers[message.event];
    if (!list) return;
    list.slice().forEach(function (entry) {
      try { entry.fn({ event: message.event, payload: message.payload }); } catch (e) {
        setTimeout(function () { throw e; });
      }
    });
  }

  // The bridge's own line at the top of the page, styled inline with every
  // property set (and marked important), so that no style or markup of the
  // page can hide or restyle it. It takes its own room above the page, which
  // moves down under it: it covers none of the page's controls, which all
  // still answer (with its text).
  function showGone() {
    if (notice) return;
    notice = document.createElement('bridge-notice');
    notice.setAttribute('role', 'alert');
    notice.setAttribute('style', [
      'all: initial', 'display: block', 'position: relative',
      'z-index: 2147483647', 'box-sizing: border-box', 'padding: 12px 16px',
      'background: #8b1a1a', 'color: #ffffff', 'font: 600 15px/1.4 sans-serif',
      'text-align: center', 'box-shadow: 0 2px 6px rgba(0, 0, 0, 0.4)'
    ].join(' !important; ') + ' !important');
    notice.textContent = GONE_TEXT;
    document.documentElement.insertBefore(notice, document.body);
  }

  // The program has ended: its window goes with it. Where the browser does not
  // let the page close its window (a tab with more than one page in its
  // history), the page says the program is not running instead.
  function programExited() {
    exited = true;
    try { window.close(); } catch (e) {}
    if (!window.closed) {
      showGone();
    } else {
      setTimeout(showGone, 1000);  // only seen if the window stayed after all
    }
  }

  function hostAnswered() {
    unanswered = 0;
    if (!gone) return;
    gone = false;
    notice.remove();
    notice = null;
  }

  function hostUnanswered() {
    var now = performance.now();
    if (unanswered++ === 0) firstUnansweredAt = now;
    if (!gone && unanswered >= GONE_TRIES && now - firstUnansweredAt >= GONE_AFTER_MS) {
      gone = true;
      showGone();
    }
  }

  function openStream() {
    if (exited) return;
    streaming = true;
    var answered = false;
    fetch('/__bridge/events', { headers: headers(false), cache: 'no-store' }).then(function (response) {
      // A refusal of the page's key or address comes from some other server
      // at the port, not from the page's program.
      if (response.status === 403 || response.status === 421) throw new Error('not ours');
      answered = true;
      hostAnswered();
      if (!response.ok || !response.body) throw new Error('HTTP ' + response.status);
      if (streamsOpened++ > 0) listenAgain();
      var reader = response.body.getReader();
      var decoder = new TextDecoder();
      var buffered = '';
      attempt = 0;
      function pump() {
        return reader.read().then(function (chunk) {
          if (chunk.done) throw new Error('stream ended');
          buffered += decoder.decode(chunk.value, { stream: true });
          var end;
          while ((end = buffered.indexOf('\n\n')) >= 0) {
            var block = buffered.slice(0, end);
            buffered = buffered.slice(end + 2);
            var lines = block.split('\n');
            var field = function (name) {
              return lines.filter(function (line) {
                return line.indexOf(name + ':') === 0;
              }).map(function (line) { return line.slice(name.length + 1).replace(/^ /, ''); });
            };
            // The page's own events come as data alone; a named one is the host's.
            var named = field('event');
            if (named.length) {
              if (named[0] === 'exit') {
                reader.cancel().catch(function () {});
                programExited();
                return;
              }
              continue;
            }
            var data = field('data').join('\n');
            if (data) {
              try { deliver(JSON.parse(data)); } catch (e) {}
            }
          }
          return pump();
        });
      }
      return pump();
    }).catch(function () {
      if (exited) return;
      if (!answered) hostUnanswered();
      var delay = gone ? GONE_RETRY_MS
        : Math.min(RETRY_FIRST_MS * Math.pow(2, attempt), RETRY_MAX_MS);
      attempt = Math.min(attempt + 1, 16);
      setTimeout(openStream, delay);
    });
  }

  // What the page listens to is asked for again whenever its stream opens
  // anew: a host that had forgotten the page meanwhile, or turned a listen
  // away, would otherwise never send it those events again.
  function listenAgain() {
    Object.keys(handlers).forEach(function (event) {
      call('events', 'listen', { event: event }).catch(function () {});
    });
  }

  function call(group, operation, args) {
    return post('call', { group: group, operation: operation, args: args === undefined ? {} : args });
  }

  function invoke(command, args) {
    return post('invoke', { cmd: command, args: args === undefined || args === null ? {} : args });
  }

  function listen(event, handler) {
    var id = nextHandler++;
    (handlers[event] = handlers[event] || []).push({ id: id, fn: handler });
    if (!streaming) openStream();
    return call('events', 'listen', { event: event }).then(function () {
      return function unlisten() {
        var list = handlers[event] || [];
        handlers[event] = list.filter(function (entry) { return entry.id !== id; });
        if (handlers[event].length === 0) {
          delete handlers[event];
          return call('events', 'unlisten', { event: event });
        }
        return Promise.resolve(null);
      };
    }, function (error) {
      handlers[event] = (handlers[event] || []).filter(function (entry) { return entry.id !== id; });
      throw error;
    });
  }

  Object.defineProperty(window, '__BRIDGE__', {
    value: Object.freeze({ invoke: invoke, listen: listen, call: call }),
    writable: false, configurable: false, enumerable: false
  });
})();
