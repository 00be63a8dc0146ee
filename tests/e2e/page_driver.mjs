// Drives Debian's Chromium with playwright-core for the page tests. It reads
// one JSON request a line on standard input and answers each with one JSON
// line on standard output: {"ok": true, "value": ...} or {"ok": false, "error": "..."}.
//
// Requests: {"op": "open", "url"}, {"op": "click", "selector"},
// {"op": "fill", "selector", "value"}, {"op": "eval", "expression"},
// {"op": "wait", "expression", "timeout"}, {"op": "dialogs", "accept"},
// {"op": "dialog_messages"}, {"op": "page_errors"}, {"op": "screenshot", "path"},
// {"op": "close_page"}, {"op": "quit"}.
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const CHROMIUM = '/usr/bin/chromium';
const ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

const browser = await chromium.launch({ executablePath: CHROMIUM, args: ARGS, headless: true });
const context = await browser.newContext({ viewport: { width: 960, height: 680 } });
let page = null;
let acceptDialogs = false;
const dialogMessages = [];
const pageErrors = [];

function requirePage() {
  if (!page) throw new Error('no page is open');
  return page;
}

const operations = {
  async open({ url }) {
    page = await context.newPage();
    page.on('dialog', (dialog) => {
      dialogMessages.push(dialog.message());
      return acceptDialogs ? dialog.accept() : dialog.dismiss();
    });
    page.on('pageerror', (error) => pageErrors.push(String(error)));
    await page.goto(url);
    return null;
  },
  async click({ selector }) {
    await requirePage().click(selector, { timeout: 10000 });
    return null;
  },
  async fill({ selector, value }) {
    await requirePage().fill(selector, value, { timeout: 10000 });
    return null;
  },
  async eval({ expression }) {
    return await requirePage().evaluate(expression);
  },
  async wait({ expression, timeout }) {
    const handle = await requirePage().waitForFunction(expression, null, {
      timeout: timeout ?? 20000, polling: 100,
    });
    return await handle.jsonValue();
  },
  async dialogs({ accept }) {
    acceptDialogs = accept === true;
    return null;
  },
  async dialog_messages() {
    return dialogMessages.slice();
  },
  async page_errors() {
    return pageErrors.slice();
  },
  async screenshot({ path }) {
    await requirePage().screenshot({ path, fullPage: true });
    return path;
  },
  async close_page() {
    if (page) await page.close();
    page = null;
    return null;
  },
};

const lines = createInterface({ input: process.stdin });
for await (const line of lines) {
  if (!line.trim()) continue;
  let request;
  try {
    request = JSON.parse(line);
  } catch (error) {
    process.stdout.write(JSON.stringify({ ok: false, error: 'bad request: ' + error }) + '\n');
    continue;
  }
  if (request.op === 'quit') break;
  const operation = operations[request.op];
  let answer;
  try {
    if (!operation) throw new Error('unknown op ' + request.op);
    const value = await operation(request);
    answer = { ok: true, value: value === undefined ? null : value };
  } catch (error) {
    answer = { ok: false, error: String(error && error.message ? error.message : error) };
  }
  process.stdout.write(JSON.stringify(answer) + '\n');
}
await browser.close();
