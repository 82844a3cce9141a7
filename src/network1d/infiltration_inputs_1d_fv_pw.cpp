// The infiltration zones as an outside driver steers them: a series or a
// caller's value put in by name, and every series restarted at the clock.

#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "network1d/network_1d_fv_pw.hpp"

namespace vorozo {

void NETWORK_1D_FV_PW::link_infiltration_zone_value(std::string_view name, double& value) {
  infiltration_zones.link_infiltration_zone_value(name, value);
}

void NETWORK_1D_FV_PW::set_infiltration_zone_series(std::string_view name,
                                                    const TABULAR_VALUES& table) {
  infiltration_zones.set_infiltration_zone_series(name, table);
}

void NETWORK_1D_FV_PW::restart_infiltration_series_1d_fv_pw() {
  const std::size_t count = static_cast<std::size_t>(infiltration_zones.nb_zones);
  if (count > infiltration_zones.zones.size()) {
    throw ArgumentError("restart_infiltration_series_1d_fv_pw: " + std::to_string(count) +
                        " zones announced, " + std::to_string(infiltration_zones.zones.size()) +
                        " held");
  }
  // The files land in the output directory under the name's last part: a
  // part that names a folder would put the file elsewhere, or nowhere.
  std::vector<std::string> targets;
  for (std::size_t z = 0; z < count; ++z) {
    const INFILTRATION_ZONE& zone = infiltration_zones.zones[z];
    const std::string last(trim_blanks(file_name_part(trim_trailing_blanks(zone.file_name))));
    if (last.empty() || last == "." || last == "..") {
      throw ArgumentError("restart_infiltration_series_1d_fv_pw: zone " + std::to_string(z + 1) +
                          " named \"" + zone.file_name + "\" gives no file name to write");
    }
    targets.push_back(concat_path(output_directory, last));
  }
  for (std::size_t z = 0; z < count; ++z) {
    INFILTRATION_ZONE& zone = infiltration_zones.zones[z];
    const std::int32_t rows = zone.values.rows();
    if (zone.values.columns() >= 1) {
      for (std::int32_t i = 1; i <= rows; ++i) zone.values(i, 1) = current_time;
    }
    if (rows >= 2 && zone.values.columns() >= 2) zone.values(1, 2) = zone.values(2, 2);
    if (rows >= 1 && zone.values.columns() >= 1) {
      zone.abscissa_min = current_time;
      zone.abscissa_max = current_time;
    }
    // The writer renames a table to the file it writes; the zone keeps its
    // name, by which callers find it.
    const std::string name = zone.file_name;
    zone.write_tabular_values(targets[z]);
    zone.file_name = name;
  }
}

}  // namespace vorozo
