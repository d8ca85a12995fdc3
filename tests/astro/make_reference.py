#!/usr/bin/env python3
"""Makes reference_sizes.csv: apparent sizes from an independent ephemeris.

Distances and directions come from the Swiss Ephemeris (Debian packages
`swetest` and `swe-basic-data`: files sepl_18.se1 / semo_18.se1, a compression
of JPL's DE431 to about a milliarcsecond), as astrometric ICRS vectors,
light-time corrected, for UTC moments (swetest -utc; before 1972 UTC is taken
as UT, with the Swiss Ephemeris' own Delta T). The radii and the pole
directions are the same published constants the program uses (IAU working
group on cartographic coordinates and rotational elements, 2015); only the
ephemeris, the time scales and the geometry are computed here, independently.

For Saturn the ring tilt is also checked against PyEphem (python3-ephem,
VSOP87), which has its own model of the ring plane: printed, not stored.

Run: python3 make_reference.py > reference_sizes.csv
"""
import calendar
import math
import subprocess
import sys

RADII = {  # km: equatorial, polar
    "Sun": (695700.0, 695700.0), "Moon": (1737.4, 1737.4),
    "Mercury": (2440.53, 2438.26), "Venus": (6051.8, 6051.8),
    "Mars": (3396.19, 3376.20), "Jupiter": (71492.0, 66854.0),
    "Saturn": (60268.0, 54364.0), "Uranus": (25559.0, 24973.0),
    "Neptune": (24764.0, 24341.0),
}
SWE_NUMBER = {"Sun": 0, "Moon": 1, "Mercury": 2, "Venus": 3, "Mars": 4,
              "Jupiter": 5, "Saturn": 6, "Uranus": 7, "Neptune": 8}
RING_KM = 136775.0
KM_PER_AU = 149597870.7
ARCSEC = 180 * 3600 / math.pi

# name, body, UTC "YYYY-MM-DD HH:MM:SS", observer (lon, lat, height m) or None
CASES = [
    ("sun_1950_perihelion", "Sun", "1950-01-03 12:00:00", None),
    ("sun_2050_aphelion", "Sun", "2050-07-05 00:00:00", None),
    ("moon_1969_landing", "Moon", "1969-07-20 20:17:40", None),
    ("moon_2023_perigee", "Moon", "2023-08-30 15:53:00", None),
    ("moon_2041_apogee", "Moon", "2041-03-01 04:00:00", None),
    ("moon_2023_berlin_high", "Moon", "2023-08-31 00:30:00", (13.405, 52.52, 34.0)),
    ("moon_2023_berlin_low", "Moon", "2023-08-30 18:40:00", (13.405, 52.52, 34.0)),
    ("moon_2010_sydney", "Moon", "2010-05-14 02:00:00", (151.21, -33.87, 50.0)),
    ("mercury_1973_elongation", "Mercury", "1973-06-26 00:00:00", None),
    ("mercury_2006_transit", "Mercury", "2006-11-08 21:41:00", None),
    ("mercury_2044_far", "Mercury", "2044-02-10 12:00:00", None),
    ("venus_1988_far", "Venus", "1988-01-15 00:00:00", None),
    ("venus_2004_transit", "Venus", "2004-06-08 08:20:00", None),
    ("venus_2045_elongation", "Venus", "2045-09-01 00:00:00", None),
    ("mars_1956_opposition", "Mars", "1956-09-10 18:00:00", None),
    ("mars_2003_opposition", "Mars", "2003-08-27 09:51:00", None),
    ("mars_2019_conjunction", "Mars", "2019-09-02 00:00:00", None),
    ("mars_2050_spring", "Mars", "2050-03-20 00:00:00", None),
    ("jupiter_1951_opposition", "Jupiter", "1951-10-02 00:00:00", None),
    ("jupiter_2022_opposition", "Jupiter", "2022-09-26 20:00:00", None),
    ("jupiter_2033_conjunction", "Jupiter", "2033-01-15 00:00:00", None),
    ("saturn_1966_edge_on", "Saturn", "1966-06-01 00:00:00", None),
    ("saturn_2003_rings_open_south", "Saturn", "2003-01-01 00:00:00", None),
    ("saturn_2009_rings_closed", "Saturn", "2009-09-04 00:00:00", None),
    ("saturn_2017_rings_open_north", "Saturn", "2017-10-16 00:00:00", None),
    ("saturn_2018_opposition", "Saturn", "2018-06-27 00:00:00", None),
    ("uranus_1965_opposition", "Uranus", "1965-03-09 00:00:00", None),
    ("uranus_2030_opposition", "Uranus", "2030-11-08 00:00:00", None),
    ("neptune_1980_opposition", "Neptune", "1980-06-05 00:00:00", None),
    ("neptune_2049_conjunction", "Neptune", "2049-03-20 00:00:00", None),
    # the ends of the years the series are fitted for
    ("jupiter_1902_edge_of_range", "Jupiter", "1902-05-01 00:00:00", None),
    ("mars_2098_edge_of_range", "Mars", "2098-11-01 00:00:00", None),
]


def sind(x):
    return math.sin(math.radians(x))


def cosd(x):
    return math.cos(math.radians(x))


def pole(body, d):
    """IAU 2015 north pole (RA, Dec in degrees) at TDB days d from J2000."""
    t = d / 36525.0
    if body == "Sun":
        return 286.13, 63.87
    if body == "Moon":
        e = {1: 125.045 - 0.0529921 * d, 2: 250.089 - 0.1059842 * d,
             3: 260.008 + 13.0120009 * d, 4: 176.625 + 13.3407154 * d,
             6: 357.529 + 0.9856003 * d, 7: 311.589 + 26.4057084 * d,
             10: 15.134 - 0.1589763 * d, 13: 25.053 + 12.9590088 * d}
        ra = (269.9949 + 0.0031 * t - 3.8787 * sind(e[1]) - 0.1204 * sind(e[2])
              + 0.0700 * sind(e[3]) - 0.0172 * sind(e[4]) + 0.0072 * sind(e[6])
              - 0.0052 * sind(e[10]) + 0.0043 * sind(e[13]))
        de = (66.5392 + 0.0130 * t + 1.5419 * cosd(e[1]) + 0.0239 * cosd(e[2])
              - 0.0278 * cosd(e[3]) + 0.0068 * cosd(e[4]) - 0.0029 * cosd(e[6])
              + 0.0009 * cosd(e[7]) + 0.0008 * cosd(e[10]) - 0.0009 * cosd(e[13]))
        return ra, de
    if body == "Mercury":
        return 281.0103 - 0.0328 * t, 61.4155 - 0.0049 * t
    if body == "Venus":
        return 272.76, 67.16
    if body == "Mars":
        ra = (317.269202 - 0.10927547 * t
              + 0.000068 * sind(198.991226 + 19139.4819985 * t)
              + 0.000238 * sind(226.292679 + 38280.8511281 * t)
              + 0.000052 * sind(249.663391 + 57420.7251593 * t)
              + 0.000009 * sind(266.183510 + 76560.6367950 * t)
              + 0.419057 * sind(79.398797 + 0.5042615 * t))
        de = (54.432516 - 0.05827105 * t
              + 0.000051 * cosd(122.433576 + 19139.9407476 * t)
              + 0.000141 * cosd(43.058401 + 38280.8753272 * t)
              + 0.000031 * cosd(57.663379 + 57420.7517205 * t)
              + 0.000005 * cosd(79.476401 + 76560.6495004 * t)
              + 1.591274 * cosd(166.325722 + 0.5042615 * t))
        return ra, de
    if body == "Jupiter":
        ja, jb = 99.360714 + 4850.4046 * t, 175.895369 + 1191.9605 * t
        jc, jd = 300.323162 + 262.5475 * t, 114.012305 + 6070.2476 * t
        je = 49.511251 + 64.3 * t
        ra = (268.056595 - 0.006499 * t + 0.000117 * sind(ja) + 0.000938 * sind(jb)
              + 0.001432 * sind(jc) + 0.00003 * sind(jd) + 0.00215 * sind(je))
        de = (64.495303 + 0.002413 * t + 0.00005 * cosd(ja) + 0.000404 * cosd(jb)
              + 0.000617 * cosd(jc) - 0.000013 * cosd(jd) + 0.000926 * cosd(je))
        return ra, de
    if body == "Saturn":
        return 40.589 - 0.036 * t, 83.537 - 0.004 * t
    if body == "Uranus":
        return 257.311, -15.175
    if body == "Neptune":
        n = 357.85 + 52.316 * t
        return 299.36 + 0.70 * sind(n), 43.46 - 0.51 * cosd(n)
    raise ValueError(body)


def swetest(body, utc, observer):
    date, time = utc.split()
    y, m, d = date.split("-")
    args = ["swetest", f"-b{int(d)}.{int(m)}.{int(y)}", f"-utc{time}",
            f"-p{SWE_NUMBER[body]}", "-fJxR", "-j2000", "-icrs", "-noaberr",
            "-nodefl", "-head", "-ep", "-eswe", "-edir/usr/share/libswe/ephe"]
    if observer:
        args.append("-topo%.6f,%.6f,%.3f" % observer)
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    fields = out.split()
    if len(fields) < 5 or "error" in out.lower() or "warning" in out.lower():
        raise RuntimeError(out)
    jd_tt, x, y_, z, r = (float(f) for f in fields[:5])
    return jd_tt, (x, y_, z), r


def ephem_ring_tilt_deg(utc):
    import ephem
    s = ephem.Saturn(utc.replace("-", "/"))
    return math.degrees(s.earth_tilt)


def main():
    print("# Apparent sizes from the Swiss Ephemeris (DE431) by make_reference.py;"
          " radii and poles IAU 2015")
    print("name,body,unix_utc,longitude_deg,latitude_deg,height_m,"
          "distance_au,equatorial_arcsec,polar_arcsec,ring_arcsec,d_deg")
    for name, body, utc, observer in CASES:
        jd_tt, vec, r = swetest(body, utc, observer)
        dist = math.sqrt(sum(c * c for c in vec))
        light_days = dist * KM_PER_AU / 299792.458 / 86400.0
        ra, de = pole(body, jd_tt - 2451545.0 - light_days)
        p = (cosd(de) * cosd(ra), cosd(de) * sind(ra), sind(de))
        sin_d = -sum(a * b for a, b in zip(p, vec)) / dist
        d_rad = math.asin(sin_d)
        a, b = RADII[body]
        e2 = 1 - (b / a) ** 2
        seen_b = a * math.sqrt(1 - e2 * math.cos(d_rad) ** 2)
        km = dist * KM_PER_AU
        eq = 2 * math.asin(a / km) * ARCSEC
        pol = 2 * math.asin(seen_b / km) * ARCSEC
        ring = 2 * math.asin(RING_KM / km) * ARCSEC if body == "Saturn" else 0.0
        unix = calendar.timegm(tuple(int(v) for v in
                                     utc.replace("-", " ").replace(":", " ").split()))
        lon, lat, h = observer if observer else ("", "", "")
        print(f"{name},{body},{unix},{lon},{lat},{h},{dist:.12f},{eq:.7f},"
              f"{pol:.7f},{ring:.7f},{math.degrees(d_rad):.5f}")
        if body == "Saturn":
            print(f"Saturn {utc}: D {math.degrees(d_rad):+.3f} deg here, "
                  f"PyEphem ring tilt {ephem_ring_tilt_deg(utc):+.3f} deg", file=sys.stderr)


if __name__ == "__main__":
    main()
