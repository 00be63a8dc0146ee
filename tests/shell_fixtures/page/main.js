// Page script of the shell fixture: shows that the bridge exists before it runs.
document.title = window.__BRIDGE__ ? 'bridge ready' : 'bridge missing';
window.__BRIDGE__.invoke('echo', { text: 'from page' }).then(function (value) {
  document.getElementById('out').textContent = value;
});
