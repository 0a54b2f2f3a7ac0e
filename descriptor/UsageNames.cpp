/*
 * Turns HID usage page and usage numbers into names for people. Two constant tables, one of pages
 * and one of single usages, are searched by the same binary search, and their order is checked
 * while compiling. Usages that run in a regular series are built from their number when the table
 * has no entry. A page without a name still comes back as text, but a usage without one comes back
 * empty, and the caller then has to print the number, as usageText does. Nothing here changes at
 * run time, so the functions can be called in any order.
 */
#include "UsageNames.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// One table entry. Both tables share this type but fill the key differently: the page table uses
// the bare page number, with nothing shifted, and the usage table uses the packed form that at()
// makes. A key of one kind must therefore not be looked up in the other table. The names are
// string literals, so the pointers stay valid for the whole run.
struct Named
{
    std::uint32_t key; // page << 16 | id
    const char *name;
};

// Packs page and id into one number. With the page in the upper half, comparing keys compares
// pages first and ids second, which is the order the usage table is written in. For example,
// at(0x0C, 0xE9) is 0x000C00E9, the same layout as a four-byte usage in a descriptor. It is
// constexpr so that the table, and the check of its order, can be worked out while compiling.
constexpr std::uint32_t at(std::uint16_t page, std::uint16_t id)
{
    // The page is widened before the shift. A 16-bit value would be promoted to a signed int, and
    // a high page such as 0xFF00 shifted by 16 does not fit in one. The shift binds tighter than
    // the or, so no brackets are needed.
    return std::uint32_t{page} << 16 | id;
}

// Pages, by number.
constexpr Named kPages[] = {
    {0x01, "Generic Desktop"},
    {0x02, "Simulation Controls"},
    {0x03, "VR Controls"},
    {0x04, "Sport Controls"},
    {0x05, "Game Controls"},
    {0x06, "Generic Device Controls"},
    {0x07, "Keyboard/Keypad"},
    {0x08, "LEDs"},
    {0x09, "Button"},
    {0x0A, "Ordinal"},
    {0x0B, "Telephony"},
    {0x0C, "Consumer"},
    {0x0D, "Digitizers"},
    {0x0E, "Haptics"},
    {0x0F, "Physical Input Device"},
    {0x10, "Unicode"},
    {0x12, "Eye and Head Trackers"},
    {0x14, "Auxiliary Display"},
    {0x20, "Sensors"},
    {0x40, "Medical Instrument"},
    {0x41, "Braille Display"},
    {0x59, "Lighting and Illumination"},
    {0x80, "Monitor"},
    {0x84, "Power Device"},
    {0x85, "Battery System"},
    {0x8C, "Bar Code Scanner"},
    {0x8D, "Scale"},
    {0x8E, "Magnetic Stripe Reader"},
    {0x90, "Camera Control"},
    {0x91, "Arcade"},
    {0xF1D0, "FIDO Alliance"},
};

// Usages, sorted by page and id. Runs that follow a rule (buttons, ordinals, letters, digits,
// function keys) are made in usageName instead.
constexpr Named kUsages[] = {
    // Generic Desktop
    {at(0x01, 0x01), "Pointer"},
    {at(0x01, 0x02), "Mouse"},
    {at(0x01, 0x04), "Joystick"},
    {at(0x01, 0x05), "Gamepad"},
    {at(0x01, 0x06), "Keyboard"},
    {at(0x01, 0x07), "Keypad"},
    {at(0x01, 0x08), "Multi-axis Controller"},
    {at(0x01, 0x09), "Tablet PC System Controls"},
    {at(0x01, 0x0A), "Water Cooling Device"},
    {at(0x01, 0x0B), "Computer Chassis Device"},
    {at(0x01, 0x0C), "Wireless Radio Controls"},
    {at(0x01, 0x0D), "Portable Device Control"},
    {at(0x01, 0x0E), "System Multi-Axis Controller"},
    {at(0x01, 0x0F), "Spatial Controller"},
    {at(0x01, 0x10), "Assistive Control"},
    {at(0x01, 0x30), "X"},
    {at(0x01, 0x31), "Y"},
    {at(0x01, 0x32), "Z"},
    {at(0x01, 0x33), "Rx"},
    {at(0x01, 0x34), "Ry"},
    {at(0x01, 0x35), "Rz"},
    {at(0x01, 0x36), "Slider"},
    {at(0x01, 0x37), "Dial"},
    {at(0x01, 0x38), "Wheel"},
    {at(0x01, 0x39), "Hat Switch"},
    {at(0x01, 0x3A), "Counted Buffer"},
    {at(0x01, 0x3B), "Byte Count"},
    {at(0x01, 0x3C), "Motion Wakeup"},
    {at(0x01, 0x3D), "Start"},
    {at(0x01, 0x3E), "Select"},
    {at(0x01, 0x40), "Vx"},
    {at(0x01, 0x41), "Vy"},
    {at(0x01, 0x42), "Vz"},
    {at(0x01, 0x43), "Vbrx"},
    {at(0x01, 0x44), "Vbry"},
    {at(0x01, 0x45), "Vbrz"},
    {at(0x01, 0x46), "Vno"},
    {at(0x01, 0x47), "Feature Notification"},
    {at(0x01, 0x48), "Resolution Multiplier"},
    {at(0x01, 0x80), "System Control"},
    {at(0x01, 0x81), "System Power Down"},
    {at(0x01, 0x82), "System Sleep"},
    {at(0x01, 0x83), "System Wake Up"},
    {at(0x01, 0x84), "System Context Menu"},
    {at(0x01, 0x85), "System Main Menu"},
    {at(0x01, 0x86), "System App Menu"},
    {at(0x01, 0x87), "System Menu Help"},
    {at(0x01, 0x88), "System Menu Exit"},
    {at(0x01, 0x89), "System Menu Select"},
    {at(0x01, 0x8A), "System Menu Right"},
    {at(0x01, 0x8B), "System Menu Left"},
    {at(0x01, 0x8C), "System Menu Up"},
    {at(0x01, 0x8D), "System Menu Down"},
    {at(0x01, 0x90), "D-pad Up"},
    {at(0x01, 0x91), "D-pad Down"},
    {at(0x01, 0x92), "D-pad Right"},
    {at(0x01, 0x93), "D-pad Left"},
    // Simulation Controls
    {at(0x02, 0x01), "Flight Simulation Device"},
    {at(0x02, 0x02), "Automobile Simulation Device"},
    {at(0x02, 0x03), "Tank Simulation Device"},
    {at(0x02, 0x04), "Spaceship Simulation Device"},
    {at(0x02, 0x05), "Submarine Simulation Device"},
    {at(0x02, 0x06), "Sailing Simulation Device"},
    {at(0x02, 0x07), "Motorcycle Simulation Device"},
    {at(0x02, 0x08), "Sports Simulation Device"},
    {at(0x02, 0x09), "Airplane Simulation Device"},
    {at(0x02, 0x0A), "Helicopter Simulation Device"},
    {at(0x02, 0x0B), "Magic Carpet Simulation Device"},
    {at(0x02, 0x0C), "Bicycle Simulation Device"},
    {at(0x02, 0x20), "Flight Control Stick"},
    {at(0x02, 0x21), "Flight Stick"},
    {at(0x02, 0x22), "Cyclic Control"},
    {at(0x02, 0x23), "Cyclic Trim"},
    {at(0x02, 0x24), "Flight Yoke"},
    {at(0x02, 0x25), "Track Control"},
    {at(0x02, 0xB0), "Aileron"},
    {at(0x02, 0xB1), "Aileron Trim"},
    {at(0x02, 0xB2), "Anti-Torque Control"},
    {at(0x02, 0xB3), "Autopilot Enable"},
    {at(0x02, 0xB4), "Chaff Release"},
    {at(0x02, 0xB5), "Collective Control"},
    {at(0x02, 0xB6), "Dive Brake"},
    {at(0x02, 0xB7), "Electronic Countermeasures"},
    {at(0x02, 0xB8), "Elevator"},
    {at(0x02, 0xB9), "Elevator Trim"},
    {at(0x02, 0xBA), "Rudder"},
    {at(0x02, 0xBB), "Throttle"},
    {at(0x02, 0xBC), "Flight Communications"},
    {at(0x02, 0xBD), "Flare Release"},
    {at(0x02, 0xBE), "Landing Gear"},
    {at(0x02, 0xBF), "Toe Brake"},
    {at(0x02, 0xC0), "Trigger"},
    {at(0x02, 0xC1), "Weapons Arm"},
    {at(0x02, 0xC2), "Weapons Select"},
    {at(0x02, 0xC3), "Wing Flaps"},
    {at(0x02, 0xC4), "Accelerator"},
    {at(0x02, 0xC5), "Brake"},
    {at(0x02, 0xC6), "Clutch"},
    {at(0x02, 0xC7), "Shifter"},
    {at(0x02, 0xC8), "Steering"},
    {at(0x02, 0xC9), "Turret Direction"},
    {at(0x02, 0xCA), "Barrel Elevation"},
    {at(0x02, 0xCB), "Dive Plane"},
    {at(0x02, 0xCC), "Ballast"},
    {at(0x02, 0xCD), "Bicycle Crank"},
    {at(0x02, 0xCE), "Handle Bars"},
    {at(0x02, 0xCF), "Front Brake"},
    {at(0x02, 0xD0), "Rear Brake"},
    // Keyboard/Keypad (letters, digits and F1 to F12 by rule)
    {at(0x07, 0x00), "No Event"},
    {at(0x07, 0x01), "Error Roll Over"},
    {at(0x07, 0x02), "POST Fail"},
    {at(0x07, 0x03), "Error Undefined"},
    {at(0x07, 0x28), "Keyboard Return"},
    {at(0x07, 0x29), "Keyboard Escape"},
    {at(0x07, 0x2A), "Keyboard Backspace"},
    {at(0x07, 0x2B), "Keyboard Tab"},
    {at(0x07, 0x2C), "Keyboard Space"},
    {at(0x07, 0x2D), "Keyboard - and _"},
    {at(0x07, 0x2E), "Keyboard = and +"},
    {at(0x07, 0x2F), "Keyboard [ and {"},
    {at(0x07, 0x30), "Keyboard ] and }"},
    {at(0x07, 0x31), "Keyboard \\ and |"},
    {at(0x07, 0x32), "Keyboard Non-US # and ~"},
    {at(0x07, 0x33), "Keyboard ; and :"},
    {at(0x07, 0x34), "Keyboard ' and \""},
    {at(0x07, 0x35), "Keyboard ` and ~"},
    {at(0x07, 0x36), "Keyboard , and <"},
    {at(0x07, 0x37), "Keyboard . and >"},
    {at(0x07, 0x38), "Keyboard / and ?"},
    {at(0x07, 0x39), "Keyboard Caps Lock"},
    {at(0x07, 0x46), "Keyboard Print Screen"},
    {at(0x07, 0x47), "Keyboard Scroll Lock"},
    {at(0x07, 0x48), "Keyboard Pause"},
    {at(0x07, 0x49), "Keyboard Insert"},
    {at(0x07, 0x4A), "Keyboard Home"},
    {at(0x07, 0x4B), "Keyboard Page Up"},
    {at(0x07, 0x4C), "Keyboard Delete Forward"},
    {at(0x07, 0x4D), "Keyboard End"},
    {at(0x07, 0x4E), "Keyboard Page Down"},
    {at(0x07, 0x4F), "Keyboard Right Arrow"},
    {at(0x07, 0x50), "Keyboard Left Arrow"},
    {at(0x07, 0x51), "Keyboard Down Arrow"},
    {at(0x07, 0x52), "Keyboard Up Arrow"},
    {at(0x07, 0x53), "Keypad Num Lock and Clear"},
    {at(0x07, 0x54), "Keypad /"},
    {at(0x07, 0x55), "Keypad *"},
    {at(0x07, 0x56), "Keypad -"},
    {at(0x07, 0x57), "Keypad +"},
    {at(0x07, 0x58), "Keypad Enter"},
    {at(0x07, 0x63), "Keypad . and Delete"},
    {at(0x07, 0x64), "Keyboard Non-US \\ and |"},
    {at(0x07, 0x65), "Keyboard Application"},
    {at(0x07, 0x66), "Keyboard Power"},
    {at(0x07, 0x67), "Keypad ="},
    {at(0x07, 0x74), "Keyboard Execute"},
    {at(0x07, 0x75), "Keyboard Help"},
    {at(0x07, 0x76), "Keyboard Menu"},
    {at(0x07, 0x77), "Keyboard Select"},
    {at(0x07, 0x78), "Keyboard Stop"},
    {at(0x07, 0x79), "Keyboard Again"},
    {at(0x07, 0x7A), "Keyboard Undo"},
    {at(0x07, 0x7B), "Keyboard Cut"},
    {at(0x07, 0x7C), "Keyboard Copy"},
    {at(0x07, 0x7D), "Keyboard Paste"},
    {at(0x07, 0x7E), "Keyboard Find"},
    {at(0x07, 0x7F), "Keyboard Mute"},
    {at(0x07, 0x80), "Keyboard Volume Up"},
    {at(0x07, 0x81), "Keyboard Volume Down"},
    {at(0x07, 0xE0), "Left Control"},
    {at(0x07, 0xE1), "Left Shift"},
    {at(0x07, 0xE2), "Left Alt"},
    {at(0x07, 0xE3), "Left GUI"},
    {at(0x07, 0xE4), "Right Control"},
    {at(0x07, 0xE5), "Right Shift"},
    {at(0x07, 0xE6), "Right Alt"},
    {at(0x07, 0xE7), "Right GUI"},
    // LEDs
    {at(0x08, 0x01), "Num Lock"},
    {at(0x08, 0x02), "Caps Lock"},
    {at(0x08, 0x03), "Scroll Lock"},
    {at(0x08, 0x04), "Compose"},
    {at(0x08, 0x05), "Kana"},
    {at(0x08, 0x06), "Power"},
    {at(0x08, 0x07), "Shift"},
    {at(0x08, 0x08), "Do Not Disturb"},
    {at(0x08, 0x09), "Mute"},
    {at(0x08, 0x4B), "Generic Indicator"},
    // Button: by rule. Ordinal: by rule.
    // Consumer
    {at(0x0C, 0x01), "Consumer Control"},
    {at(0x0C, 0x02), "Numeric Key Pad"},
    {at(0x0C, 0x03), "Programmable Buttons"},
    {at(0x0C, 0x04), "Microphone"},
    {at(0x0C, 0x05), "Headphone"},
    {at(0x0C, 0x06), "Graphic Equalizer"},
    {at(0x0C, 0x30), "Power"},
    {at(0x0C, 0x31), "Reset"},
    {at(0x0C, 0x32), "Sleep"},
    {at(0x0C, 0x40), "Menu"},
    {at(0x0C, 0x41), "Menu Pick"},
    {at(0x0C, 0x42), "Menu Up"},
    {at(0x0C, 0x43), "Menu Down"},
    {at(0x0C, 0x44), "Menu Left"},
    {at(0x0C, 0x45), "Menu Right"},
    {at(0x0C, 0x46), "Menu Escape"},
    {at(0x0C, 0x6F), "Display Brightness Increment"},
    {at(0x0C, 0x70), "Display Brightness Decrement"},
    {at(0x0C, 0xB0), "Play"},
    {at(0x0C, 0xB1), "Pause"},
    {at(0x0C, 0xB2), "Record"},
    {at(0x0C, 0xB3), "Fast Forward"},
    {at(0x0C, 0xB4), "Rewind"},
    {at(0x0C, 0xB5), "Scan Next Track"},
    {at(0x0C, 0xB6), "Scan Previous Track"},
    {at(0x0C, 0xB7), "Stop"},
    {at(0x0C, 0xB8), "Eject"},
    {at(0x0C, 0xCD), "Play/Pause"},
    {at(0x0C, 0xE0), "Volume"},
    {at(0x0C, 0xE2), "Mute"},
    {at(0x0C, 0xE3), "Bass"},
    {at(0x0C, 0xE4), "Treble"},
    {at(0x0C, 0xE9), "Volume Increment"},
    {at(0x0C, 0xEA), "Volume Decrement"},
    {at(0x0C, 0x183), "AL Consumer Control Configuration"},
    {at(0x0C, 0x18A), "AL Email Reader"},
    {at(0x0C, 0x192), "AL Calculator"},
    {at(0x0C, 0x194), "AL Local Machine Browser"},
    {at(0x0C, 0x221), "AC Search"},
    {at(0x0C, 0x223), "AC Home"},
    {at(0x0C, 0x224), "AC Back"},
    {at(0x0C, 0x225), "AC Forward"},
    {at(0x0C, 0x226), "AC Stop"},
    {at(0x0C, 0x227), "AC Refresh"},
    {at(0x0C, 0x22A), "AC Bookmarks"},
    {at(0x0C, 0x238), "AC Pan"},
    // Digitizers
    {at(0x0D, 0x01), "Digitizer"},
    {at(0x0D, 0x02), "Pen"},
    {at(0x0D, 0x03), "Light Pen"},
    {at(0x0D, 0x04), "Touch Screen"},
    {at(0x0D, 0x05), "Touch Pad"},
    {at(0x0D, 0x06), "Whiteboard"},
    {at(0x0D, 0x07), "Coordinate Measuring Machine"},
    {at(0x0D, 0x08), "3D Digitizer"},
    {at(0x0D, 0x09), "Stereo Plotter"},
    {at(0x0D, 0x0A), "Articulated Arm"},
    {at(0x0D, 0x0B), "Armature"},
    {at(0x0D, 0x0C), "Multiple Point Digitizer"},
    {at(0x0D, 0x0D), "Free Space Wand"},
    {at(0x0D, 0x0E), "Device Configuration"},
    {at(0x0D, 0x0F), "Capacitive Heat Map Digitizer"},
    {at(0x0D, 0x20), "Stylus"},
    {at(0x0D, 0x21), "Puck"},
    {at(0x0D, 0x22), "Finger"},
    {at(0x0D, 0x23), "Device Settings"},
    {at(0x0D, 0x30), "Tip Pressure"},
    {at(0x0D, 0x31), "Barrel Pressure"},
    {at(0x0D, 0x32), "In Range"},
    {at(0x0D, 0x33), "Touch"},
    {at(0x0D, 0x34), "Untouch"},
    {at(0x0D, 0x35), "Tap"},
    {at(0x0D, 0x36), "Quality"},
    {at(0x0D, 0x37), "Data Valid"},
    {at(0x0D, 0x38), "Transducer Index"},
    {at(0x0D, 0x39), "Tablet Function Keys"},
    {at(0x0D, 0x3A), "Program Change Keys"},
    {at(0x0D, 0x3B), "Battery Strength"},
    {at(0x0D, 0x3C), "Invert"},
    {at(0x0D, 0x3D), "X Tilt"},
    {at(0x0D, 0x3E), "Y Tilt"},
    {at(0x0D, 0x3F), "Azimuth"},
    {at(0x0D, 0x40), "Altitude"},
    {at(0x0D, 0x41), "Twist"},
    {at(0x0D, 0x42), "Tip Switch"},
    {at(0x0D, 0x43), "Secondary Tip Switch"},
    {at(0x0D, 0x44), "Barrel Switch"},
    {at(0x0D, 0x45), "Eraser"},
    {at(0x0D, 0x46), "Tablet Pick"},
    {at(0x0D, 0x47), "Touch Valid"},
    {at(0x0D, 0x48), "Width"},
    {at(0x0D, 0x49), "Height"},
    {at(0x0D, 0x51), "Contact Identifier"},
    {at(0x0D, 0x52), "Device Mode"},
    {at(0x0D, 0x53), "Device Identifier"},
    {at(0x0D, 0x54), "Contact Count"},
    {at(0x0D, 0x55), "Contact Count Maximum"},
    {at(0x0D, 0x56), "Scan Time"},
    {at(0x0D, 0x57), "Surface Switch"},
    {at(0x0D, 0x58), "Button Switch"},
    {at(0x0D, 0x59), "Pad Type"},
    {at(0x0D, 0x5A), "Secondary Barrel Switch"},
    {at(0x0D, 0x5B), "Transducer Serial Number"},
    // Battery System. Three usages that hold which version of the battery or charger
    // standard a device follows are named by that.
    {at(0x85, 0x01), "Smart Battery Battery Mode"},
    {at(0x85, 0x02), "Smart Battery Battery Status"},
    {at(0x85, 0x03), "Smart Battery Alarm Warning"},
    {at(0x85, 0x04), "Smart Battery Charger Mode"},
    {at(0x85, 0x05), "Smart Battery Charger Status"},
    {at(0x85, 0x06), "Smart Battery Charger Version Info"},
    {at(0x85, 0x07), "Smart Battery Selector State"},
    {at(0x85, 0x08), "Smart Battery Selector Presets"},
    {at(0x85, 0x09), "Smart Battery Selector Info"},
    {at(0x85, 0x10), "Optional Mfg Function 1"},
    {at(0x85, 0x11), "Optional Mfg Function 2"},
    {at(0x85, 0x12), "Optional Mfg Function 3"},
    {at(0x85, 0x13), "Optional Mfg Function 4"},
    {at(0x85, 0x14), "Optional Mfg Function 5"},
    {at(0x85, 0x15), "Connection To SM Bus"},
    {at(0x85, 0x16), "Output Connection"},
    {at(0x85, 0x17), "Charger Connection"},
    {at(0x85, 0x18), "Battery Insertion"},
    {at(0x85, 0x19), "Use Next"},
    {at(0x85, 0x1A), "OK To Use"},
    {at(0x85, 0x1B), "Battery Supported"},
    {at(0x85, 0x1C), "Selector Revision"},
    {at(0x85, 0x1D), "Charging Indicator"},
    {at(0x85, 0x28), "Manufacturer Access"},
    {at(0x85, 0x29), "Remaining Capacity Limit"},
    {at(0x85, 0x2A), "Remaining Time Limit"},
    {at(0x85, 0x2B), "At Rate"},
    {at(0x85, 0x2C), "Capacity Mode"},
    {at(0x85, 0x2D), "Broadcast To Charger"},
    {at(0x85, 0x2E), "Primary Battery"},
    {at(0x85, 0x2F), "Charge Controller"},
    {at(0x85, 0x40), "Terminate Charge"},
    {at(0x85, 0x41), "Terminate Discharge"},
    {at(0x85, 0x42), "Below Remaining Capacity Limit"},
    {at(0x85, 0x43), "Remaining Time Limit Expired"},
    {at(0x85, 0x44), "Charging"},
    {at(0x85, 0x45), "Discharging"},
    {at(0x85, 0x46), "Fully Charged"},
    {at(0x85, 0x47), "Fully Discharged"},
    {at(0x85, 0x48), "Conditioning Flag"},
    {at(0x85, 0x49), "At Rate OK"},
    {at(0x85, 0x4A), "Smart Battery Error Code"},
    {at(0x85, 0x4B), "Need Replacement"},
    {at(0x85, 0x60), "At Rate Time To Full"},
    {at(0x85, 0x61), "At Rate Time To Empty"},
    {at(0x85, 0x62), "Average Current"},
    {at(0x85, 0x63), "Max Error"},
    {at(0x85, 0x64), "Relative State Of Charge"},
    {at(0x85, 0x65), "Absolute State Of Charge"},
    {at(0x85, 0x66), "Remaining Capacity"},
    {at(0x85, 0x67), "Full Charge Capacity"},
    {at(0x85, 0x68), "Run Time To Empty"},
    {at(0x85, 0x69), "Average Time To Empty"},
    {at(0x85, 0x6A), "Average Time To Full"},
    {at(0x85, 0x6B), "Cycle Count"},
    {at(0x85, 0x80), "Battery Pack Model Level"},
    {at(0x85, 0x81), "Internal Charge Controller"},
    {at(0x85, 0x82), "Primary Battery Support"},
    {at(0x85, 0x83), "Design Capacity"},
    {at(0x85, 0x84), "Battery Data Version Info"},
    {at(0x85, 0x85), "Manufacture Date"},
    {at(0x85, 0x86), "Serial Number"},
    {at(0x85, 0x87), "iManufacturer Name"},
    {at(0x85, 0x88), "iDevice Name"},
    {at(0x85, 0x89), "iDevice Chemistry"},
    {at(0x85, 0x8A), "Manufacturer Data"},
    {at(0x85, 0x8B), "Rechargeable"},
    {at(0x85, 0x8C), "Warning Capacity Limit"},
    {at(0x85, 0x8D), "Capacity Granularity 1"},
    {at(0x85, 0x8E), "Capacity Granularity 2"},
    {at(0x85, 0x8F), "iOEM Information"},
    {at(0x85, 0xC0), "Inhibit Charge"},
    {at(0x85, 0xC1), "Enable Polling"},
    {at(0x85, 0xC2), "Reset To Zero"},
    {at(0x85, 0xD0), "AC Present"},
    {at(0x85, 0xD1), "Battery Present"},
    {at(0x85, 0xD2), "Power Fail"},
    {at(0x85, 0xD3), "Alarm Inhibited"},
    {at(0x85, 0xD4), "Thermistor Under Range"},
    {at(0x85, 0xD5), "Thermistor Hot"},
    {at(0x85, 0xD6), "Thermistor Cold"},
    {at(0x85, 0xD7), "Thermistor Over Range"},
    {at(0x85, 0xD8), "Voltage Out Of Range"},
    {at(0x85, 0xD9), "Current Out Of Range"},
    {at(0x85, 0xDA), "Current Not Regulated"},
    {at(0x85, 0xDB), "Voltage Not Regulated"},
    {at(0x85, 0xDC), "Master Mode"},
    {at(0x85, 0xF0), "Charger Selector Support"},
    {at(0x85, 0xF1), "Charger Version"},
    {at(0x85, 0xF2), "Level 2"},
    {at(0x85, 0xF3), "Level 3"},
};

// Looks a key up in the half-open range from begin to end and returns its name, or a null pointer
// when there is no entry. The range must be in ascending key order, or the binary search may miss
// entries that are there. Callers have to test the result before making a string of it.
const char *find(const Named *begin, const Named *end, std::uint32_t key)
{
    // Gives the first entry whose key is not below the one sought. The comparison takes an entry
    // on the left and a bare number on the right, so no dummy entry has to be built for the
    // search.
    const Named *it = std::lower_bound(begin, end, key,
                                       [](const Named &n, std::uint32_t k) { return n.key < k; });
    // The search alone does not prove a match. Key at(0x01, 0x03) has no entry and stops at 0x04,
    // "Joystick", so the keys must be compared. The test against end has to come first, because a
    // key above the last entry leaves nothing to read.
    return it != end && it->key == key ? it->name : nullptr;
}

// Formats a number in upper-case hex with its 0x prefix. The digits are a minimum: shorter values
// get leading zeros, and longer ones are printed in full rather than cut.
std::string hex(std::uint32_t value, int digits)
{
    // The longest text needed is 0x, eight digits and the terminator, 11 characters in all. A
    // caller asking for more than 13 digits would have its text cut off by snprintf.
    char text[16];
    // The star takes the field width from the digits argument, so hex(0x21, 4) gives "0x0021".
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Tells whether the keys strictly ascend. It needs at least one entry, since it starts from the
// second, and a table of one entry counts as sorted. Being constexpr, it can run inside the
// static_asserts below.
constexpr bool sorted(const Named *begin, const Named *end)
{
    // Each entry is compared with the one before it. Asking for "not less" rather than "greater"
    // also rejects two equal keys, so a number entered twice is caught; the search would only ever
    // return the first of the two.
    for (const Named *it = begin + 1; it < end; ++it)
        if (!(it[-1].key < it->key))
            return false;
    return true;
}
// An entry put in the wrong place stops the build here instead of making some lookups fail quietly
// at run time.
static_assert(sorted(std::begin(kPages), std::end(kPages)), "pages out of order");
// Order goes by the whole key, so a new usage belongs within its page's block, by id: in the
// Consumer block 0x183 comes after 0xEA. A block for a new page goes between the blocks of the
// next lower and next higher page.
static_assert(sorted(std::begin(kUsages), std::end(kUsages)), "usages out of order");

} // namespace

// Never returns an empty string, so callers can print the result as it is. It takes 32 bits
// because a Usage Page item may carry four data bytes, more than a page number can use. Page 0x0C
// gives "Consumer", 0xFF00 gives "Vendor Defined 0xFF00", and 0x21, which has no entry, gives
// "0x0021".
std::string usagePageName(std::uint32_t page)
{
    // The table goes first, so a vendor page given an entry there would be shown by that name
    // instead of the general one.
    if (const char *name = find(std::begin(kPages), std::end(kPages), page))
        return name;
    // HID leaves the pages from 0xFF00 up to vendors. The upper limit matters because the
    // parameter is wider than a page: 0x1FF00 is no page at all and must not be called vendor
    // defined.
    if (page >= 0xFF00 && page <= 0xFFFF)
        return "Vendor Defined " + hex(page, 4);
    // Eight digits make a value too big for a page stand out: 0x10001 is printed as "0x00010001".
    return hex(page, page > 0xFFFF ? 8 : 4);
}

// Tries the table and then the rules for regular series. An empty result means that no name is
// known, which is not an error. The name does not include the page, and the same word can occur on
// several pages: "Power" is both an LED and a Consumer usage.
std::string usageName(std::uint16_t page, std::uint16_t id)
{
    // An entry in the table wins over a rule. At present the two do not overlap, so adding an
    // entry for a usage inside a series would change the name of just that usage.
    if (const char *name = find(std::begin(kUsages), std::end(kUsages), at(page, id)))
        return name;
    switch (page) {
    case 0x07:
        // Letters follow the alphabet: 0x04 is A and 0x1D, 25 further on, is Z. The sum is an int,
        // and the cast turns it back into a character that can be appended to the string.
        if (id >= 0x04 && id <= 0x1D)
            return std::string("Keyboard ") + static_cast<char>('A' + (id - 0x04));
        // HID puts zero after nine, while the character codes put it before one. So 0x1E to 0x26
        // count up from '1' to '9', and 0x27 needs its own case; counting on would give ':'.
        if (id >= 0x1E && id <= 0x27)
            return std::string("Keyboard ") +
                   static_cast<char>(id == 0x27 ? '0' : '1' + (id - 0x1E));
        // Subtracting 0x39, one less than the first code, makes the count start at 1: 0x3A is F1
        // and 0x45 is F12.
        if (id >= 0x3A && id <= 0x45)
            return "Keyboard F" + std::to_string(id - 0x39);
        // The keypad digits have the same order as the main row, so 0x59 is 1, 0x61 is 9 and 0x62
        // is again the special case for 0.
        if (id >= 0x59 && id <= 0x62)
            return std::string("Keypad ") + static_cast<char>(id == 0x62 ? '0' : '1' + (id - 0x59));
        // The function keys go on in a second block, away from the first, so the count restarts at
        // 13: 0x68 is F13 and 0x73 is F24.
        if (id >= 0x68 && id <= 0x73)
            return "Keyboard F" + std::to_string(id - 0x68 + 13);
        // Keyboard codes in neither the table nor a series, such as 0x82, leave the switch and get
        // the empty result.
        break;
    case 0x09:
        // The usage id is the button number itself, so id 3 is "Button 3". Zero is not a button
        // but the state in which none is pressed, and has its own text.
        return id == 0 ? "No Button Pressed" : "Button " + std::to_string(id);
    case 0x0A:
        // Ordinals count from 1. Zero names no instance, so it is left without a name and the
        // caller shows the number.
        return id == 0 ? std::string() : "Instance " + std::to_string(id);
    // Other pages, vendor pages among them, have no series, so for them the table had the last
    // word.
    default:
        break;
    }
    return {};
}

// Writes a usage with its page, taking both from one packed number like those in
// ReportField::usages. It always gives some text: 0x00090003 becomes "Button: Button 3", and
// 0xFF000001, where no usage name is known, becomes "Vendor Defined 0xFF00: 0x0001".
std::string usageText(std::uint32_t usage)
{
    // After the shift only 16 bits are left, so the cast loses nothing, and the page can never
    // reach the eight-digit case of usagePageName.
    const auto page = static_cast<std::uint16_t>(usage >> 16);
    const auto id = static_cast<std::uint16_t>(usage & 0xFFFF);
    const std::string name = usageName(page, id);
    // The brackets are needed: the plus signs bind tighter than the condition, which would
    // otherwise swallow the page text. The number shown for a nameless usage is the id alone,
    // because the page already stands before the colon.
    return usagePageName(page) + ": " + (name.empty() ? hex(id, 4) : name);
}
