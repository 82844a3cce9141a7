// Belgian Lambert 72 (conformal conic with two standard parallels on the
// International 1924 ellipsoid, with its rotation correction) to and from
// WGS84 longitude and latitude through a standard Molodensky datum shift.
// Heights are not handled (ellipsoidal height 0). The two directions are not
// exact inverses: a round trip over Belgium stays within a few millimetres.
#pragma once

namespace vorozo {

// Easting x and northing y in metres to WGS84 longitude and latitude in
// decimal degrees (east and north positive). A NaN coordinate gives NaN.
void lambert72_to_wgs84(double x, double y, double& longitude, double& latitude);

// WGS84 longitude and latitude in decimal degrees to Lambert 72 metres.
void wgs84_to_lambert72(double longitude, double latitude, double& x, double& y);

}  // namespace vorozo
