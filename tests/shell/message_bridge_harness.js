// Runs the message-channel bridge script (file given as argv[2]) against a
// fake `window.chrome.webview` and prints one tab-separated row per case:
// its name first, then what was observed.
"use strict";
const fs = require("fs");

const source = fs.readFileSync(process.argv[2], "utf8");
const KEY = process.argv[3];

function page(options) {
  const posted = [];
  const listeners = [];
  const win = {};
  win.top = options.frame ? {} : win;
  if (options.protocol) win.location = { protocol: options.protocol };
  if (!options.noChannel) {
    win.chrome = {
      webview: {
        postMessage(message) {
          posted.push(message);
          if (options.postThrows) throw new Error("channel closed");
        },
        addEventListener(type, listener) {
          if (type === "message") listeners.push(listener);
        },
      },
    };
  }
  new Function("window", source)(win);
  const reply = (data) => listeners.forEach((listener) => listener({ data }));
  return { win, posted, listeners, reply };
}

function row(...fields) {
  console.log(fields.map((f) => String(f)).join("\t"));
}

function settle(promise) {
  return promise.then(
    (value) => ["resolved", JSON.stringify(value)],
    (error) => ["rejected", error instanceof Error ? error.message : String(error)],
  );
}

async function main() {
  row("top_document", typeof page({}).win.__ORVAN_BRIDGE__);
  row("frame", typeof page({ frame: true }).win.__ORVAN_BRIDGE__);
  row("no_channel", typeof page({ noChannel: true }).win.__ORVAN_BRIDGE__);
  // The program's own pages are given as text: about:blank (or data:) to the engine.
  for (const protocol of ["about:", "data:", "https:", "http:"]) {
    const p = page({ protocol });
    row("document_" + protocol.slice(0, -1), typeof p.win.__ORVAN_BRIDGE__, p.listeners.length);
  }

  {
    const p = page({});
    const bridge = p.win.__ORVAN_BRIDGE__;
    row("listeners", p.listeners.length);
    row("invoke_source_has_key", String(bridge.invoke).includes(KEY) ? 1 : 0);
    row("enumerable_keys", Object.keys(p.win).join(","));
    try { bridge.invoke = null; } catch (e) { /* frozen */ }
    row("frozen", typeof bridge.invoke);

    const first = bridge.invoke("plugin:opener|open_url", { url: "https://a.test/" });
    const second = bridge.invoke("app_command");
    const third = bridge.invoke("plugin:x|y", [1, 2]);
    for (const text of p.posted) {
      const m = JSON.parse(text);
      row("request", typeof text, m.id, m.cmd, JSON.stringify(m.args), m.key === KEY ? "key" : "nokey");
    }
    const ids = p.posted.map((t) => JSON.parse(t).id);
    p.reply({ id: 999, ok: 1 });                        // nobody's call
    p.reply({ id: ids[1], error: "Command app_command not found" });
    p.reply({ id: ids[0], ok: { done: true } });
    p.reply({ id: ids[0], error: "late" });             // settled already
    p.reply({ id: ids[2], ok: null });
    p.reply("not an object");
    row("settled_first", ...(await settle(first)));
    row("settled_second", ...(await settle(second)));
    row("settled_third", ...(await settle(third)));
  }

  {
    // A page that tries to catch the key on its way out.
    const p = page({});
    const stolen = [];
    Object.prototype.toJSON = function () {
      stolen.push(this && this.key);
      return this;
    };
    Object.defineProperty(Object.prototype, "key", {
      set(value) { stolen.push(value); },
      get() { return undefined; },
      configurable: true,
    });
    const originalStringify = JSON.stringify;
    JSON.stringify = function (value) {
      stolen.push(value && value.key);
      return originalStringify(value);
    };
    p.win.__ORVAN_BRIDGE__.invoke("plugin:a|b", {});
    JSON.stringify = originalStringify;
    delete Object.prototype.toJSON;
    delete Object.prototype.key;
    const m = JSON.parse(p.posted[0]);
    row("hijack", stolen.includes(KEY) ? "stolen" : "kept", m.key === KEY ? "key" : "nokey");
  }

  {
    const p = page({ postThrows: true });
    row("post_throws", ...(await settle(p.win.__ORVAN_BRIDGE__.invoke("plugin:a|b"))));
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
