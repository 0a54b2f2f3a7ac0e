#pragma once

#include "HidDeviceInfo.h"

#include <cstdint>
#include <string>
#include <vector>

// The Devices page's columns as plain text, shared by the page and `quillon list`.
namespace listing {

std::string idsText(std::uint16_t vid, std::uint16_t pid); // "0483/AB12"
std::string interfaceText(const HidDeviceInfo &device);    // "-" when not a USB interface
std::string lengthText(const HidDeviceInfo &device, std::uint16_t length); // "?" when unknown
std::string accessText(const HidDeviceInfo &device);                       // "ok", "no access"

// One line per node under a header line, columns as the Devices page has them; the reason
// and the fix under each node that may not be opened.
std::string devicesText(const std::vector<HidDeviceInfo> &devices);
// A JSON array, one object per node; strings escaped as RFC 8259 wants.
std::string devicesJson(const std::vector<HidDeviceInfo> &devices);
// A JSON string literal, quotes included.
std::string jsonString(const std::string &utf8);

} // namespace listing
