// Page script of the shell fixture: shows that the bridge exists before it runs,
// and shows the last "changed" event it heard.
document.title = window.__BRIDGE__ ? 'bridge ready' : 'bridge missing';
window.__BRIDGE__.invoke('echo', { text: 'from page' }).then(function (value) {
  document.getElementById('out').textContent = value;
});
window.__BRIDGE__.listen('changed', function (event) {
  document.getElementById('heard').textContent = event.payload;
});
