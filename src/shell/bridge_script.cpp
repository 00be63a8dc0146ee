/*
 * Gives the page host the page-side bridge script as one constant text. The script runs once per
 * page, because a second run stops at the existing window.__BRIDGE__. It takes a key, makes a
 * random page id and sends both as headers on every request to the host's /__bridge/ paths. Calls
 * go as JSON POSTs and settle with the answer's value or its error. Events come over one streamed
 * GET that is kept open for the page's whole life; a handler is registered before the host is
 * asked, dropped if the host refuses, and the host hears of unlisten only when an event's last
 * handler goes.
 */
#include "shell/bridge_script.h"

namespace shell {

// The key arrives in the address's fragment, which the browser never sends in
// a request; it is kept in the tab's session storage so that a reload keeps
// working, and travels only in a request header.
std::string_view bridge_script() {
    // In the script, a fragment is taken as the key only when it is exactly 64 lowercase hex
    // digits; otherwise the stored key, or an empty one, is used. The page id is 32 hex digits:
    // each byte plus 256 is printed in hex and its leading 1 dropped, so 5 gives 261, then "105",
    // then "05". The stream is cut into blocks at blank lines, and the data: lines of a block are
    // joined; a block that fails to parse is skipped. Retries wait 250, 500, then 1000 ms; any
    // successful response resets the count, and the count stops growing at 16.
    static constexpr std::string_view script = R"JS((function () {
  'use strict';
  if (window.__BRIDGE__) return;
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

  function post(path, body) {
    return fetch('/__bridge/' + path, {
      method: 'POST', headers: headers(true), body: JSON.stringify(body), cache: 'no-store'
    }).then(function (response) {
      if (!response.ok) throw 'bridge request refused: HTTP ' + response.status;
      return response.json();
    }, function (e) {
      throw 'bridge request failed: ' + String(e);
    }).then(function (answer) {
      if (answer && answer.ok === true) return answer.value;
      throw answer ? answer.error : 'bridge request failed';
    });
  }

  // The stream is reopened for as long as the page lives, never slower than
  // once a second: the host counts a window whose page has had no stream for
  // 1.5 s as closed.
  var RETRY_FIRST_MS = 250;
  var RETRY_MAX_MS = 1000;
  var handlers = {};
  var nextHandler = 1;
  var streaming = false;

  function deliver(message) {
    var list = handlers[message.event];
    if (!list) return;
    list.slice().forEach(function (entry) {
      try { entry.fn({ event: message.event, payload: message.payload }); } catch (e) {
        setTimeout(function () { throw e; });
      }
    });
  }

  function openStream(attempt) {
    streaming = true;
    fetch('/__bridge/events', { headers: headers(false), cache: 'no-store' }).then(function (response) {
      if (!response.ok || !response.body) throw new Error('HTTP ' + response.status);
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
            var data = block.split('\n').filter(function (line) {
              return line.indexOf('data:') === 0;
            }).map(function (line) { return line.slice(5).replace(/^ /, ''); }).join('\n');
            if (data) {
              try { deliver(JSON.parse(data)); } catch (e) {}
            }
          }
          return pump();
        });
      }
      return pump();
    }).catch(function () {
      var delay = Math.min(RETRY_FIRST_MS * Math.pow(2, attempt), RETRY_MAX_MS);
      setTimeout(function () { openStream(Math.min(attempt + 1, 16)); }, delay);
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
    if (!streaming) openStream(0);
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
})();)JS";
    // The literal is static, so the returned view stays valid for the life of the program.
    return script;
}

}  // namespace shell
