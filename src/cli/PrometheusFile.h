#pragma once

#include <string>

#include "cli/DeviceInventory.h"

// The inventory in the text format that node_exporter's textfile collector
// reads: an info series per device, whether it runs older firmware, and the
// end and time of its last update where this run updated it.
std::string PrometheusText(const DeviceInventory& inventory);

// Whether a file can be written beside path, before any device is asked: the
// system's reason when not, empty when it can.
std::string PrometheusFileRefusal(const std::string& path);

// Writes the text beside path and renames it over path, so that a collector
// reading at any moment finds the previous file or this one, whole. The
// system's reason when it could not; empty when written.
std::string WritePrometheusFile(const std::string& path, const DeviceInventory& inventory);
