// Runs inside the iframe: after loading, the frame navigates itself (not the
// top page) to the game address that ends with the hand-off marker.
window.addEventListener('load', function () {
  setTimeout(function () {
    window.location.href = '/game/?from=frame&zarvoclient=1';
  }, 300);
});
