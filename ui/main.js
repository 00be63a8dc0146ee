'use strict';

// The program is reached only through the shell's bridge: nine commands and
// the "upload-status" event. Nothing here polls; the page changes on the
// user's actions, command answers and that event.
const bridge = window.__BRIDGE__;

function $(id) {
  return document.getElementById(id);
}

// Every text from the program passes through here before it enters markup.
function esc(value) {
  if (value === null || value === undefined) return '';
  return String(value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

const DOT = ' \u00b7 ';

function flavorMarkup(flavor) {
  const addon = flavor.addonInstalled
    ? 'Tolvane ' + (flavor.addonVersion ? esc(flavor.addonVersion) : 'installed')
    : 'Tolvane not installed';
  const accounts = flavor.accounts.length ? esc(flavor.accounts.join(', ')) : 'none';
  let html = '<div class="flavor"><b>' + esc(flavor.label) + '</b> <span class="muted">' +
    esc(flavor.folder) + DOT + addon + DOT + 'accounts: ' + accounts + '</span>';
  if (flavor.savedVariables.length === 0) {
    html += '<div class="muted">No Tolvane SavedVariables yet (log in with the add-on enabled, ' +
      'then log out or /reload).</div>';
  }
  for (const file of flavor.savedVariables) {
    html += '<div><code>' + esc(file.path) + '</code> <span class="muted">' + file.size +
      ' bytes' + DOT + esc(file.modified) + '</span></div>';
  }
  if (flavor.characterSavedVariables.length) {
    html += '<div class="muted">' + flavor.characterSavedVariables.length +
      ' character file(s)</div>';
  }
  return html + '</div>';
}

function render(report) {
  $('override').value = report.overridePath || '';
  let html = '';
  for (const note of report.notes) {
    html += '<p class="muted">' + esc(note) + '</p>';
  }
  for (const install of report.installs) {
    html += '<div class="install"><b>' + esc(install.root) + '</b> <span class="muted">(found via ' +
      esc(install.sources.join(', ')) + ')</span>';
    for (const flavor of install.flavors) html += flavorMarkup(flavor);
    html += '</div>';
  }
  $('out').innerHTML = html;
}

// A failed command's error shows in the line under the box whose button asked
// for it: msg for the folder box, pairmsg for the pairing box and the
// dashboard. When the program is gone, that is the bridge's "not running" text.
function showIn(line) {
  return (error) => {
    $(line).textContent = String(error);
  };
}

async function refresh() {
  $('msg').textContent = '';
  render(await bridge.invoke('detect_installs'));
}

async function setOverride(path) {
  $('msg').textContent = '';
  render(await bridge.invoke('set_override_path', { path: path }));
}

function showUpload(state) {
  const line = $('upl');
  if (state && state.lastAt) {
    line.textContent = 'Last upload ' + state.lastAt + ': ' +
      (state.lastResult === null || state.lastResult === undefined ? '' : state.lastResult);
    line.className = state.lastOk === false ? 'err' : 'muted';
  } else {
    line.textContent = 'Last upload: none yet';
    line.className = 'muted';
  }
}

// Counts the "upload-status" events. An answer to upload_status asked for before
// the latest event may have been read before that upload was recorded, and can
// arrive after the event: showing it would put the older result back.
let uploadEvents = 0;

async function pairRefresh() {
  const eventsBefore = uploadEvents;
  const status = await bridge.invoke('pair_status');
  const linked = status.linked === true;
  $('pairst').textContent = linked ? 'Linked' : 'Not linked';
  $('pairform').hidden = linked;
  $('pairon').hidden = !linked;
  const state = await bridge.invoke('upload_status');
  if (eventsBefore === uploadEvents) {
    showUpload(state);
  }
}

$('save').addEventListener('click', () => setOverride($('override').value).catch(showIn('msg')));
$('clear').addEventListener('click', () => setOverride(null).catch(showIn('msg')));
$('rescan').addEventListener('click', () => refresh().catch(showIn('msg')));
$('dash').addEventListener('click', () => {
  $('pairmsg').textContent = '';
  bridge.invoke('open_dashboard').catch(showIn('pairmsg'));
});

$('link').addEventListener('click', async () => {
  const button = $('link');
  $('pairmsg').textContent = '';
  button.disabled = true;
  try {
    await bridge.invoke('pair_device', { code: $('code').value });
    $('code').value = '';
  } catch (error) {
    $('pairmsg').textContent = String(error);
  }
  button.disabled = false;
  pairRefresh().catch(showIn('pairmsg'));
});

$('unlink').addEventListener('click', () => {
  if (!window.confirm('Unlink this PC? To revoke it fully, also press Remove on your dashboard.')) {
    return;
  }
  $('pairmsg').textContent = '';
  bridge.invoke('unpair').then(() => pairRefresh()).catch(showIn('pairmsg'));
});

$('sync').addEventListener('click', () => {
  $('pairmsg').textContent = '';
  bridge.invoke('sync_now').catch(showIn('pairmsg'));
});

bridge.listen('upload-status', (event) => {
  uploadEvents += 1;
  showUpload(event.payload);
  pairRefresh().catch(showIn('pairmsg'));
}).catch(showIn('pairmsg'));

pairRefresh().catch(showIn('pairmsg'));
bridge.invoke('log_path').then((path) => {
  $('log').textContent = path;
}, showIn('msg'));
refresh().catch(showIn('msg'));
