// Runs the link-click script (path in argv[2]) against a small fake DOM and
// prints what it did for each click, one line a case:
//   name <TAB> prevented <TAB> command <TAB> url <TAB> threw
// then "listeners" and "unhandled" lines for the registration and for promise
// rejections that escaped.
"use strict";
const fs = require("fs");
const vm = require("vm");

const BASE = "https://app.orvan.example/dashboard";
const REFUSAL = "Command plugin:opener|open_url not allowed by ACL";

const listeners = [];
const calls = [];
let unhandled = 0;
process.on("unhandledRejection", () => { unhandled += 1; });

function refusingBridge() {
  return {
    invoke(command, args) {
      calls.push({ command, args, self: this });
      return Promise.reject(new Error(REFUSAL));
    },
  };
}

globalThis.window = {
  addEventListener(type, handler, options) { listeners.push({ type, handler, options }); },
  __ORVAN_BRIDGE__: refusingBridge(),
};
globalThis.document = { baseURI: BASE, nodeName: "#document" };

function element(name, attributes) {
  const attrs = attributes || {};
  return {
    nodeName: name,
    getAttribute(key) { return Object.prototype.hasOwnProperty.call(attrs, key) ? attrs[key] : null; },
  };
}

// An HTML link: href and target reflect the attributes, href resolved.
function htmlLink(attrs) {
  const link = element("A", attrs);
  link.href = attrs.href === undefined ? "" : new URL(attrs.href, BASE).href;
  link.target = attrs.target === undefined ? "" : attrs.target;
  return link;
}

// An SVG link: lower-case node name, href and target are not strings.
function svgLink(attrs) {
  const link = element("a", attrs);
  link.href = { baseVal: attrs.href || "", animVal: attrs.href || "" };
  link.target = { baseVal: attrs.target || "", animVal: attrs.target || "" };
  return link;
}

function pathThrough(...nodes) {
  return [...nodes, element("BODY"), element("HTML"), globalThis.document, globalThis.window];
}

function click(path, fields) {
  const event = Object.assign(
    { button: 0, ctrlKey: false, shiftKey: false, metaKey: false, altKey: false, defaultPrevented: false },
    fields || {});
  event.composedPath = () => path;
  event.preventDefault = () => { event.defaultPrevented = true; event.preventedByScript = true; };
  return event;
}

const https = "https://docs.orvan.example/guide";
const blank = (href) => htmlLink({ href, target: "_blank" });
const span = () => element("SPAN");

const cases = [
  ["plain_click", click(pathThrough(span(), htmlLink({ href: https })))],
  ["middle_button", click(pathThrough(blank(https)), { button: 1 })],
  ["secondary_button", click(pathThrough(blank(https)), { button: 2 })],
  ["alt_click", click(pathThrough(blank(https)), { altKey: true })],
  ["meta_click", click(pathThrough(blank(https)), { metaKey: true })],
  ["already_prevented", click(pathThrough(blank(https)), { defaultPrevented: true })],
  ["blank_https", click(pathThrough(span(), blank(https)))],
  ["blank_relative", click(pathThrough(blank("/docs?x=1")))],
  ["blank_ftp", click(pathThrough(blank("ftp://files.orvan.example/a")))],
  ["blank_javascript", click(pathThrough(blank("javascript:void(0)")))],
  ["blank_uppercase_target", click(pathThrough(htmlLink({ href: https, target: "_BLANK" })))],
  ["ctrl_click_https", click(pathThrough(htmlLink({ href: https })), { ctrlKey: true })],
  ["ctrl_click_self_target", click(pathThrough(htmlLink({ href: https, target: "_self" })), { ctrlKey: true })],
  ["shift_click_mailto", click(pathThrough(htmlLink({ href: "mailto:help@orvan.example" })), { shiftKey: true })],
  ["shift_click_tel", click(pathThrough(htmlLink({ href: "tel:+351210000000" })), { shiftKey: true })],
  ["ctrl_click_ftp", click(pathThrough(htmlLink({ href: "ftp://files.orvan.example/" })), { ctrlKey: true })],
  ["shadow_root_link", click([span(), blank(https), element("#document-fragment"), element("ORVAN-CARD"),
                              element("BODY"), element("HTML"), globalThis.document, globalThis.window])],
  ["svg_link", click(pathThrough(element("text"), svgLink({ href: "/svg-target", target: "_blank" })))],
  ["innermost_link_wins", click(pathThrough(blank("ftp://files.orvan.example/"), blank(https)))],
  ["no_href", click(pathThrough(htmlLink({ target: "_blank" })))],
  ["empty_href", click(pathThrough(htmlLink({ href: "", target: "_blank" })))],
  ["no_link", click(pathThrough(span(), element("DIV")))],
  ["no_bridge", click(pathThrough(blank(https))), () => { delete globalThis.window.__ORVAN_BRIDGE__; }],
  ["bridge_throws", click(pathThrough(blank(https))), () => {
    globalThis.window.__ORVAN_BRIDGE__ = { invoke() { throw new Error("bridge gone"); } };
  }],
];

function run() {
  vm.runInThisContext(fs.readFileSync(process.argv[2], "utf8"), { filename: "link_click_script.js" });
  const clicks = listeners.filter((l) => l.type === "click");
  const capture = clicks.some((l) => l.options === true || (l.options && l.options.capture));
  console.log(["listeners", listeners.length, clicks.length, capture ? 1 : 0].join("\t"));

  for (const [name, event, arrange] of cases) {
    globalThis.window.__ORVAN_BRIDGE__ = refusingBridge();
    if (arrange) arrange();
    calls.length = 0;
    let threw = 0;
    try {
      for (const l of clicks) l.handler.call(globalThis.window, event);
    } catch (e) {
      threw = 1;
    }
    const call = calls[0] || { command: "", args: { url: "" } };
    const url = call.args && typeof call.args.url === "string" ? call.args.url : "<not a string>";
    console.log([name, event.preventedByScript ? 1 : 0, calls.length > 1 ? "<several>" : call.command, url, threw]
      .join("\t"));
  }
  // Let rejected promises settle so that an unhandled one would be reported.
  setTimeout(() => console.log(["unhandled", unhandled].join("\t")), 20);
}

run();
