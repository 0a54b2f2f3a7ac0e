-- Twenty steps against an echo board (64-byte reports, no report IDs): every command
-- comes back as it went out.
local commands = {"HELP", "VERS", "PING", "STAT", "INFO"}
for i, command in ipairs(commands) do
    send(command)                                       -- text, padded with zeros to 64 bytes
    local reply = expect{text = "^" .. command .. "$", within = 2000}
    log(i, reply.text)
end

-- A frame with its checksum: length, payload, CRC-16/MODBUS low byte first.
local frame = {0x02, 0x10, 0x20}
local crc = crc16_modbus(frame)
frame[#frame + 1] = crc & 0xFF
frame[#frame + 1] = crc >> 8
for _ = 1, 3 do
    send(frame)
    local reply = expect(tohex(frame), 2000)
    if crc16_modbus(reply, 1, 3) ~= (reply.bytes[4] | reply.bytes[5] << 8) then
        fail("checksum of the echo does not match")
    end
end

-- Wildcards for the bytes that change.
for n = 1, 2 do
    send{0xA5, n, 0x3F}
    expect("A5 ?? 3F", 2000)
end
