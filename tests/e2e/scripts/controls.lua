-- Feature and control transfers on a board that answers them (Report ID 1, 8-byte reports):
-- a feature report set is what the next get reads; an input get reads A0 A1 ...
send({0x11, 0x22, 0x33}, {type = "feature", id = 1})
local f = get{type = "feature", id = 1}
if f.id ~= 1 or f.bytes[1] ~= 0x11 or f.bytes[3] ~= 0x33 then
    fail("feature read back: " .. f.hex)
end
local i = get{type = "input", id = 1}
if i.bytes[1] ~= 0xA0 or i.bytes[2] ~= 0xA1 then
    fail("input by GET_REPORT: " .. i.hex)
end
-- The echo board answers an output report however it was sent: as a control transfer
-- (where the kernel picks the path), then by the interrupt path.
send({0x55}, {type = "set_report", id = 1})
send({0x66}, {id = 1})
expect{id = 1, bytes = "55", within = 2000}
expect{id = 1, bytes = "66", within = 2000}
