// The script injected into the page at document start: window.__mq and the drag regions.
#include "shell/bridge_protocol.h"

namespace mq::shell {
namespace {

// "@TOKEN@" is replaced by the process's secret. The channel is a message handler with reply:
// postMessage() returns a promise of the native answer (an envelope, see bridge_protocol.h).
constexpr std::string_view script = R"js((() => {
  'use strict';
  if (window.__mq || !window.webkit || !window.webkit.messageHandlers ||
      !window.webkit.messageHandlers.mq) {
    return;
  }
  const token = '@TOKEN@';
  const channel = window.webkit.messageHandlers.mq;
  const listeners = new Map();
  let nextListenerId = 1;

  const post = (message) => {
    message.t = token;
    let text;
    try {
      text = JSON.stringify(message);
    } catch (error) {
      return Promise.reject(String(error));
    }
    return channel.postMessage(text).then((answer) => {
      const envelope = JSON.parse(answer);
      if (envelope.ok) return envelope.value;
      throw envelope.value;
    });
  };

  const invoke = (command, args) => {
    if (typeof command !== 'string') return Promise.reject('the command name must be a text');
    let text;
    try {
      text = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(String(error));
    }
    if (text === undefined) return Promise.reject('the arguments are not JSON');
    return post({ kind: 'invoke', cmd: command, args: text });
  };

  const listen = (event, handler) => {
    if (typeof event !== 'string' || typeof handler !== 'function') {
      return Promise.reject('listen needs an event name and a handler');
    }
    const id = nextListenerId++;
    return post({ kind: 'listen', event, id }).then(() => {
      listeners.set(id, { event, handler });
      return () => {
        if (!listeners.delete(id)) return;
        post({ kind: 'unlisten', event, id }).catch(() => {});
      };
    });
  };

  const receive = (event, payload) => {
    for (const [id, listener] of Array.from(listeners)) {
      if (listener.event !== event || !listeners.has(id)) continue;
      try {
        listener.handler({ event, id, payload });
      } catch (error) {
        console.error(error);
      }
    }
  };

  const fixed = (value) => ({ value, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, '__mq', fixed(Object.freeze({ invoke, listen })));
  Object.defineProperty(window, '__mqReceive', fixed(receive));

  // A primary press on an element marked data-mq-drag-region moves the window; a double press
  // toggles maximize. Only the marked element itself counts, so buttons inside a marked bar work.
  document.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    const mark = e.target.getAttribute('data-mq-drag-region');
    if (mark === null || mark === 'false') return;
    e.preventDefault();
    invoke(e.detail === 2 ? 'window_toggle_maximize' : 'window_start_dragging', {}).catch(() => {});
  }, true);

  post({ kind: 'ready' }).catch(() => {});
})();
)js";

}  // namespace

// Returns a fresh copy of the script with the token filled in, leaving the constant untouched for
// further calls. The script's post() writes this token into the t field of whatever it sends, and
// parse_page_message() compares that field with the token its caller passes. Both sides therefore
// have to be given the same value: with different ones even the first ready message would be
// refused.
std::string bridge_script(std::string_view token) {
  std::string out(script);
  // The placeholder occurs once in the script, as the value of its token constant, so replacing
  // the first match is enough. Renaming it in the script means changing this search too.
  const auto at = out.find("@TOKEN@");
  // 7 is the length of "@TOKEN@" and must follow it; a 32-digit token makes the text 25 characters
  // longer. The token is inserted as it is between single quotes, so it must not contain a quote,
  // a backslash or a line break. The hex digits from make_bridge_token() meet that.
  out.replace(at, 7, token);
  return out;
}

}  // namespace mq::shell
