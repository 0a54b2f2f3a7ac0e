#pragma once

#include "ReportDescriptor.h"
#include "ScriptDevice.h"

// Field values of input reports by the names the HID Usage Tables give their usages ("X",
// "Wheel", "Button 3"; case does not matter), or by "PAGE:ID" in hex ("FF00:0001") for a
// usage without a name. A field of several values names each by its own usage.
class DescriptorFieldDecoder final : public ReportFieldDecoder
{
public:
    explicit DescriptorFieldDecoder(DescriptorParse parse) : m_parse(std::move(parse)) {}

    std::optional<std::int64_t> fieldValue(const std::string &name,
                                           std::span<const std::uint8_t> report,
                                           std::string &why) const override;

private:
    DescriptorParse m_parse;
};
