#pragma once

#include <cstdint>
#include <span>

// The checksums firmware protocols use, with the parameters of the catalogue of parametrised
// CRC algorithms (check value of "123456789" in brackets).
namespace checksum {

std::uint8_t crc8(std::span<const std::uint8_t> bytes);             // poly 07, init 00 [F4]
std::uint16_t crc16CcittFalse(std::span<const std::uint8_t> bytes); // 1021, init FFFF [29B1]
std::uint16_t crc16Modbus(std::span<const std::uint8_t> bytes);     // 8005 reflected, FFFF [4B37]
std::uint32_t crc32(std::span<const std::uint8_t> bytes);           // ISO-HDLC [CBF43926]
std::uint8_t sum8(std::span<const std::uint8_t> bytes);             // sum mod 256 [DD]

} // namespace checksum
