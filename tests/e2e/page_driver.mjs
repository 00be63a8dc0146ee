// Drives Debian's Chromium with playwright-core for the page tests. It reads
// one JSON request a line on standard input and answers each with one JSON
// line on standard output: {"ok": true, "value": ...} or {"ok": false, "error": "..."}.
//
// Requests: {"op": "open", "url"}, {"op": "open_app", "url"}, {"op": "reload"},
// {"op": "click", "selector"}, {"op": "press", "selector", "key"},
// {"op": "fill", "selector", "value"}, {"op": "eval", "expression"},
// {"op": "wait", "expression", "timeout"}, {"op": "dialogs", "accept"},
// {"op": "dialog_messages"}, {"op": "page_errors"}, {"op": "requests"},
// {"op": "closed_at"}, {"op": "screenshot", "path"}, {"op": "close_page"}, {"op": "quit"}.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const CHROMIUM = '/usr/bin/chromium';
const ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

const VIEWPORT = { width: 960, height: 680 };

const browser = await chromium.launch({ executablePath: CHROMIUM, args: ARGS, headless: true });
const context = await browser.newContext({ viewport: VIEWPORT });
let page = null;
let acceptDialogs = false;
const dialogMessages = [];
const pageErrors = [];
// Of the page opened last: the path of every request it made, and when (Unix
// seconds) its window closed.
let requestPaths = [];
let closedAt = null;
// Application windows, each a browser of its own: [context, profile folder].
const apps = [];

function watch(opened) {
  page = opened;
  requestPaths = [];
  closedAt = null;
  page.on('dialog', (dialog) => {
    dialogMessages.push(dialog.message());
    return acceptDialogs ? dialog.accept() : dialog.dismiss();
  });
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  page.on('request', (request) => requestPaths.push(new URL(request.url()).pathname));
  page.on('close', () => { closedAt = Date.now() / 1000; });
}

function requirePage() {
  if (!page) throw new Error('no page is open');
  return page;
}

const operations = {
  async open({ url }) {
    watch(await context.newPage());
    await page.goto(url);
    return null;
  },
  // The page as the program shows it: an application window started on its
  // address, whose history holds that one page, so that its own script may
  // close it (a page opened in a tab may not).
  async open_app({ url }) {
    const profile = mkdtempSync(join(tmpdir(), 'page-driver-app-'));
    const app = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM, args: [...ARGS, '--app=' + url], headless: true,
      ignoreDefaultArgs: ['about:blank'], viewport: VIEWPORT,
    });
    apps.push([app, profile]);
    watch(app.pages()[0] ?? await app.waitForEvent('page'));
    await page.waitForLoadState();
    return null;
  },
  async click({ selector }) {
    await requirePage().click(selector, { timeout: 10000 });
    return null;
  },
  // Focuses the element and presses the key, as a user of the keyboard does.
  async press({ selector, key }) {
    await requirePage().press(selector, key, { timeout: 10000 });
    return null;
  },
  // As the user's F5 does: the page is asked for again, whatever it answers.
  async reload() {
    await requirePage().reload();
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
  async requests() {
    return requestPaths.slice();
  },
  async closed_at() {
    return closedAt;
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
for (const [app, profile] of apps) {
  await app.close();
  rmSync(profile, { recursive: true, force: true });
}
await browser.close();
