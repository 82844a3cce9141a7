#!/usr/bin/python3
"""Draws the flood that river1d routed down the bundled river (numpy and
matplotlib alone):

    /usr/bin/python3 examples/river1d_results.py <folder> [picture.png]

The folder is the one river1d ran in; it holds river1d_cells.csv (each
cell's chainage, length and bed), river1d_levels.csv (the water level of
every cell at each exchange) and river1d_hydrograph.csv (inflow, outlet
discharge, outlet level and stored volume at each exchange). The picture
(default <folder>/river1d_flood.png) shows the longitudinal profile, bed and
water level at a few times, beside the inflow and outlet hydrographs."""

import os
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

HOUR = 3600.0


def read_csv(path):
    return np.genfromtxt(path, delimiter=",", names=True)


def profile_times(hydrograph):
    """Exchanges to draw: the steady state, the rise (the inflow half way
    to its peak), both peaks, the recession two hours on and the end."""
    t = hydrograph["time_s"]
    inflow = hydrograph["inflow_m3s"]
    peak_in = int(np.argmax(inflow))
    peak_out = int(np.argmax(hydrograph["outlet_m3s"]))
    rise = int(np.argmax(inflow >= 0.5 * (inflow[0] + inflow[peak_in])))
    recession = int(np.argmin(np.abs(t - (t[peak_out] + 2.0 * HOUR))))
    return [0, rise, peak_in, peak_out, recession, t.size - 1]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    picture = sys.argv[2] if len(sys.argv) > 2 else os.path.join(folder, "river1d_flood.png")
    cells = read_csv(os.path.join(folder, "river1d_cells.csv"))
    levels = np.loadtxt(os.path.join(folder, "river1d_levels.csv"), delimiter=",", skiprows=1)
    hydrograph = read_csv(os.path.join(folder, "river1d_hydrograph.csv"))
    if levels.shape[1] != cells.size + 1 or levels.shape[0] != hydrograph.size:
        sys.exit("river1d_results.py: the CSV files of %s do not match" % folder)

    x = cells["chainage_m"] / 1000.0
    t = hydrograph["time_s"] / HOUR
    figure, (profile, flows) = plt.subplots(1, 2, figsize=(13, 4.8))

    profile.fill_between(x, cells["bed_m"], cells["bed_m"].min() - 0.5, color="#c8b48c",
                         label="bed")
    colours = plt.cm.viridis(np.linspace(0.0, 0.9, 6))
    for colour, k in zip(colours, profile_times(hydrograph)):
        label = "water at %.2f h" % t[k] + (" (steady)" if k == 0 else "")
        profile.plot(x, levels[k, 1:], color=colour, label=label)
    profile.set_xlabel("distance from the upstream end (km)")
    profile.set_ylabel("elevation (m)")
    profile.set_title("Longitudinal profile")
    profile.legend(loc="upper right", fontsize="small")

    flows.plot(t, hydrograph["inflow_m3s"], color="tab:blue", label="inflow (upstream end)")
    flows.plot(t, hydrograph["outlet_m3s"], color="tab:red", label="outlet")
    for name, colour in (("inflow_m3s", "tab:blue"), ("outlet_m3s", "tab:red")):
        k = int(np.argmax(hydrograph[name]))
        flows.plot(t[k], hydrograph[name][k], "o", color=colour)
        flows.annotate("%.1f m3/s at %.2f h" % (hydrograph[name][k], t[k]),
                       (t[k], hydrograph[name][k]), textcoords="offset points", xytext=(8, 4),
                       fontsize="small", color=colour)
    flows.set_xlabel("time (h)")
    flows.set_ylabel("discharge (m3/s)")
    flows.set_title("Hydrographs")
    flows.legend(loc="upper right", fontsize="small")
    flows.grid(alpha=0.3)

    figure.tight_layout()
    figure.savefig(picture, dpi=100)
    peak_in = np.max(hydrograph["inflow_m3s"])
    peak_out = np.max(hydrograph["outlet_m3s"])
    print("peak inflow %.1f m3/s, peak outflow %.1f m3/s (%.1f %% lower)"
          % (peak_in, peak_out, 100.0 * (1.0 - peak_out / peak_in)))
    print("saved %s" % picture)


if __name__ == "__main__":
    main()
