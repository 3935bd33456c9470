// The route script of the map pages, installed beside them. The player drives a page through setMap(),
// refreshMap(longitude, latitude, status), clearPaths() and OnSizeMap(); the coordinates come as text that may
// start with spaces, and the status 'clear' empties the route. A page defines routeMap with its map library's
// calls before it loads this file:
//   create()                makes the map, the route line and the vehicle marker; false while the library is missing
//   clear()                 empties the route line and takes the marker off the map
//   add(lat, lon, first)    adds a point to the line, puts the marker there and brings the map to it
//   resize()                the page changed size
//   points()                how many points the route line holds
var routeColour = '#ff8c00';
var routeReady = false;
var lastStatus = '';

function setMap() {
  if (!routeReady) routeReady = routeMap.create();
}

function clearPaths() {
  if (routeReady) routeMap.clear();
}

function refreshMap(longitude, latitude, status) {
  setMap();
  lastStatus = String(status).trim();
  if (!routeReady) return;
  if (lastStatus === 'clear') {
    clearPaths();
    return;
  }
  var lon = parseFloat(longitude);
  var lat = parseFloat(latitude);
  if (!isFinite(lon) || !isFinite(lat)) return;
  routeMap.add(lat, lon, routeMap.points() === 0);
}

function OnSizeMap() {
  if (routeReady) routeMap.resize();
}

// What the route holds now.
function routeState() {
  return { points: routeReady ? routeMap.points() : 0, status: lastStatus };
}
