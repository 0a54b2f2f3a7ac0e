-- A control set is as long as its own report: feature report 6 of the multireport board has
-- 4 data bytes, though feature report 7 has 8.
send({0x11, 0x22, 0x33}, {type = "feature", id = 6})
local f = get{type = "feature", id = 6}
if f.id ~= 6 or #f.raw ~= 5 or f.bytes[3] ~= 0x33 then
    fail("feature 6 read back: " .. f.hex)
end
