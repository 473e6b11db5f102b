#pragma once

namespace quibly::shell {

// Injected at the start of every page of ours: the page bridge object `quiblyShell`.
// quiblyShell.invoke(op, args) sends {op, ...args} to the shell and returns a promise of its
// answer; a refusal rejects the promise with an Error.
inline constexpr const char* kPageBridgeScript = R"js(
(() => {
  const handler = window.webkit && window.webkit.messageHandlers.quibly;
  if (!handler) return;
  const invoke = (op, args) => handler.postMessage(Object.assign({}, args, { op }));
  Object.defineProperty(window, 'quiblyShell', { value: Object.freeze({ invoke }) });
})();
)js";

}  // namespace quibly::shell
