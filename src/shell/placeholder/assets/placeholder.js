// Stands in for the web user interface until it is built: proves the bridge works and goes away.
const splash = document.getElementById('splash');
window.__mq.invoke('window_is_maximized', {}).then(() => splash && splash.remove());
window.__mq.listen('window_close_requested', () => {
  document.getElementById('root').textContent = 'close requested';
});
