/*
 * Runs a Lua script as a test against a device and turns the way it ended into a ScriptOutcome and
 * an exit code. Engine::run builds a sandboxed Lua state, loads the script as text and calls it;
 * the script's global functions enter C++ through Engine::protect, talk to the ScriptDevice and
 * report finished steps to the ScriptObserver. Errors come in two kinds: scriptError raises one a
 * script may catch, while fatal records the outcome in m_fatal, which guarded raises again
 * whenever a pcall has caught it. Waits are cut into slices, and a count hook covers plain Lua
 * code, so stop requests and the time limit are noticed in both.
 */
#include "ScriptEngine.h"

#include "BytePattern.h"
#include "Checksums.h"
#include "NumbersInC.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <lua.hpp>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

// Lua is built as C here: its errors are longjmps, which skip C++ destructors. So no API
// function raises a Lua error while a C++ object lives on its frame: the work is done inside
// protect(), which turns C++ exceptions into a Lua error once the frames are gone, and table
// access is raw, so that no metamethod runs in between.

namespace {

using namespace std::chrono_literals;

constexpr auto kSlice = 50ms; // the longest a wait goes without looking at stop and time limit
constexpr double kDefaultWithinMs = 1000;

// The error value is on top of the Lua stack; raise it once the C++ frames are gone.
struct Raise
{
};

class Engine;

// The extra space in front of a Lua state holds the Engine pointer that run() stores there. Lua
// copies the main thread's extra space into each new coroutine, so this works with a coroutine's L
// too. It must not be called before run() has stored the pointer.
Engine &engineOf(lua_State *L)
{
    return **static_cast<Engine **>(lua_getextraspace(L));
}

// A Latin-1 byte is its own code point, so bytes from 0x80 up become two UTF-8 bytes: 0xE9 gives
// 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
std::string latin1ToUtf8(std::string_view latin1)
{
    std::string out;
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

// Nothing when the text holds a character beyond U+00FF or is no UTF-8.
std::optional<std::string> utf8ToLatin1(std::string_view utf8)
{
    // U+0080 to U+00FF are encoded with the lead bytes C2 and C3 alone, so another lead byte, a
    // stray continuation byte or a lead byte cut off at the end gives nullopt.
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            // The lead byte carries the top two bits, the continuation byte the other six: C3 A9
            // gives (3 << 6) | 0x29 = 0xE9.
            out += static_cast<char>(((byte & 0x03) << 6) |
                                     (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
            // The continuation byte is used up here; without this step the loop would meet it as a
            // lead byte and refuse the text.
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Whole numbers are written without decimals, others with three: 1000 gives "1000", 0.5 gives
// "0.500". The bound of 1e15 keeps the cast inside long long, and NaN and infinity fail the test
// and go to snprintf.
std::string number(double value)
{
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// "4.5" for a time in ms, one decimal.
std::string msText(double ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

double msSince(ScriptClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(ScriptClock::now() - start).count();
}

// A cast of a double too large for the clock's count would be undefined, so callers check a
// script's times first. The largest they let through, 1e12 ms, is 1e18 ns and fits a signed 64-bit
// count.
ScriptClock::duration msDuration(double ms)
{
    return std::chrono::duration_cast<ScriptClock::duration>(
        std::chrono::duration<double, std::milli>(ms));
}

// The report's data bytes, after its ID, in hex.
std::string dataHex(const std::vector<std::uint8_t> &report, std::size_t limit = 0)
{
    // An empty report has no ID to drop, and subspan(1) on an empty span would be out of range,
    // hence the 0.
    return hexText(std::span(report).subspan(report.empty() ? 0 : 1), limit);
}

const char *kindName(SendKind kind)
{
    switch (kind) {
    case SendKind::OutputInterrupt:
        return "output";
    case SendKind::OutputSetReport:
        return "output by SET_REPORT";
    case SendKind::FeatureSet:
        return "feature";
    }
    return "";
}

const char *typeName(ReportType type)
{
    switch (type) {
    case ReportType::Input:
        return "input";
    case ReportType::Output:
        return "output";
    case ReportType::Feature:
        return "feature";
    }
    return "";
}

// The state of one script run. The API functions are plain C functions that find their Engine
// through engineOf, so what they share is public here.
class Engine
{
public:
    Engine(ScriptDevice &device, ScriptObserver &observer, const ScriptOptions &options)
        : m_device(device), m_observer(observer), m_options(options)
    {}
    // lua_close frees every block through allocate(), which writes to m_memory. The members still
    // exist while the destructor body runs, so the state has to be closed here and not later.
    ~Engine()
    {
        if (m_L)
            lua_close(m_L);
    }
    // Lua keeps the address of this object in its extra space and that of m_memory in its
    // allocator, so a copy would leave both pointing at the first object.
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // One of source and path must be given; source wins if both are. chunkName names the script in
    // messages when it comes from source, while a file is named by its path.
    ScriptOutcome run(const std::string &chunkName, const std::string *source,
                      const std::string *path);

    // What the API functions share.
    template <class Body> static int protect(lua_State *L, Body &&body);
    [[noreturn]] void fatal(ScriptResult result, const std::string &message);
    [[noreturn]] void scriptError(const std::string &message); // catchable, at the caller
    void checkInterrupt();
    std::string where();
    void waitUntil(ScriptClock::time_point until);
    ScriptClock::time_point limitDeadline() const { return m_limitDeadline; }
    void step(const std::string &where, const std::string &what, const std::string &result,
              ScriptClock::time_point started);
    void pushReport(const std::vector<std::uint8_t> &report);
    void pushDeviceTable();

    // Null until run() creates the state, and still null if that fails, which the destructor
    // checks.
    lua_State *m_L = nullptr;
    // The Lua thread whose API call runs: the main one, or a coroutine's, with its own stack.
    lua_State *m_current = nullptr;
    // The device, the observer and the options are held by reference, so they must outlive the
    // Engine.
    ScriptDevice &m_device;
    ScriptObserver &m_observer;
    const ScriptOptions &m_options;
    // Set by the first event that ends the run whatever the script catches: a failed expectation,
    // a lost device, a stop or the time limit. It is not cleared or replaced afterwards; guarded,
    // apiEvery and run() look at it.
    std::optional<ScriptOutcome> m_fatal;
    std::string m_pending; // the message of a C++ exception, to be raised
    // Steps finished so far. step() raises it before reporting, so the first step has number 1.
    int m_steps = 0;
    // Bytes in use and the limit; the allocator's, so it lives as long as the Lua state.
    std::pair<std::size_t, std::size_t> m_memory{0, 0};
    // Without a time limit this stays at max, so it loses each std::min against a nearer deadline
    // and the limit test does not fire.
    ScriptClock::time_point m_limitDeadline = ScriptClock::time_point::max();
    std::string m_limitText;
};

// Runs body(engine) and returns its count of Lua results. If it throws, the error value has to be
// on L's stack, or is put there, before lua_error jumps away. The closure itself lives on the
// caller's frame, which that jump skips, so a body should capture only things without a
// destructor, such as pointers and references.
template <class Body> int Engine::protect(lua_State *L, Body &&body)
{
    Engine &engine = engineOf(L);
    // API calls nest: every() calls a Lua function that may call sleep(), perhaps on a coroutine's
    // own stack. The outer thread is kept so that it is current again once the inner call ends.
    lua_State *const outer = std::exchange(engine.m_current, L);
    // A real count is 0 or more, so -1 left in place means that the body threw.
    int results = -1;
    bool pending = false;
    try {
        results = body(engine);
    } catch (const Raise &) {
    } catch (const std::bad_alloc &) {
        // The message is kept in the Engine because the exception object is gone when the catch
        // block ends, and a local string would be skipped by lua_error's jump.
        engine.m_pending = "not enough memory";
        pending = true;
    } catch (const std::exception &error) {
        engine.m_pending = error.what();
        pending = true;
    }
    // Has to come before lua_error, which does not return.
    engine.m_current = outer;
    if (results >= 0)
        return results;
    // After a Raise the error value is already on top of the stack, so a message is pushed for the
    // other exceptions alone.
    if (pending)
        lua_pushstring(L, engine.m_pending.c_str());
    return lua_error(L);
}

// Ends the run for good: the outcome is stored and its message raised as a Lua error to unwind the
// script. Call it only inside a protect() body, which catches Raise.
void Engine::fatal(ScriptResult result, const std::string &message)
{
    // The first fatal outcome wins. A later call, say from a script that goes on after catching
    // the error, raises the first message again instead of its own.
    if (!m_fatal)
        m_fatal = ScriptOutcome{result, message, m_steps, 0};
    lua_pushstring(m_current, m_fatal->message.c_str());
    throw Raise{};
}

// Leaves m_fatal alone, which is the whole difference from fatal(): a pcall in the script gets
// this message as an ordinary error and the run can go on.
void Engine::scriptError(const std::string &message)
{
    lua_pushstring(m_current, message.c_str());
    throw Raise{};
}

// Gives "file:line" for messages. It walks outwards from the running function of m_current; C
// functions have no current line (-1) and are passed over. With no Lua function on that stack it
// gives "?".
std::string Engine::where()
{
    lua_Debug ar;
    // The innermost Lua function: the caller of an API function, or the one a hook stopped.
    for (int level = 0; lua_getstack(m_current, level, &ar); ++level) {
        lua_getinfo(m_current, "Sl", &ar);
        if (ar.currentline > 0)
            return std::string(ar.short_src) + ":" + std::to_string(ar.currentline);
    }
    return "?";
}

// Throws through fatal() when a stop was asked for or the time limit has passed, and otherwise
// just returns. The stop is looked at first, so it wins when both hold.
void Engine::checkInterrupt()
{
    if (m_options.stop) {
        // 0 means no stop, a positive value is the signal's number and a negative one a stop
        // without a signal.
        if (const int signal = m_options.stop->load(); signal != 0) {
            const std::string text =
                signal > 0 ? "stopped by signal " + std::to_string(signal) : std::string("stopped");
            // The outcome is stored here because fatal() has no parameter for the signal number.
            // The fatal() call below then finds m_fatal set and only raises it.
            if (!m_fatal) {
                m_fatal = ScriptOutcome{ScriptResult::Stopped, where() + ": " + text, m_steps,
                                        signal > 0 ? signal : 0};
            }
            fatal(ScriptResult::Stopped, text);
        }
    }
    if (ScriptClock::now() >= m_limitDeadline)
        fatal(ScriptResult::TimedOut, where() + ": " + m_limitText);
}

// Returns once the time is reached, or throws when the run has to end first. A wait of 120 ms
// sleeps about 50, 50 and 20 ms, with a check before each sleep and one at the end.
void Engine::waitUntil(ScriptClock::time_point until)
{
    for (;;) {
        // Checked before the time, so a deadline that is already past still lets a stop or the
        // time limit through. That matters to every() when its calls run late.
        checkInterrupt();
        const auto now = ScriptClock::now();
        if (now >= until)
            return;
        // With the limit's deadline among the three, a time-out is noticed when it falls due and
        // not up to a slice later.
        const auto sliceEnd = std::min({until, now + kSlice, m_limitDeadline});
        // A signal may wake it early; the loop looks again.
        sleepUntil(sliceEnd);
    }
}

// The callers come here after success; a failed action leaves through fatal() or scriptError() and
// is not counted. The steps of an every() callback are therefore numbered before the every()
// itself.
void Engine::step(const std::string &where, const std::string &what, const std::string &result,
                  ScriptClock::time_point started)
{
    ++m_steps;
    m_observer.step(ScriptStep{m_steps, where, what, result, msSince(started)});
}

// Leaves one new table on m_current's stack, which get() and expect() return to the script. The
// first byte of a report is its ID, so "data", "bytes", "text" and "hex" begin at report[1], while
// "raw" holds the whole report.
void Engine::pushReport(const std::vector<std::uint8_t> &report)
{
    lua_State *L = m_current;
    const std::uint8_t id = report.empty() ? 0 : report[0];
    const std::size_t dataSize = report.empty() ? 0 : report.size() - 1;
    // An empty report is shown as ID 0 with no data; the empty literal avoids arithmetic on a
    // vector's null pointer.
    const char *data = report.empty() ? "" : reinterpret_cast<const char *>(report.data()) + 1;
    lua_createtable(L, 0, 6);
    lua_pushinteger(L, id);
    lua_setfield(L, -2, "id");
    lua_pushlstring(L, data, dataSize);
    lua_setfield(L, -2, "data");
    lua_createtable(L, static_cast<int>(dataSize), 0);
    // One offset serves two purposes: report[i + 1] steps over the ID, and Lua arrays count from
    // 1. So bytes[1] is the first data byte.
    for (std::size_t i = 0; i < dataSize; ++i) {
        lua_pushinteger(L, report[i + 1]);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    lua_setfield(L, -2, "bytes");
    const std::string_view all(data, dataSize);
    // The text ends at the first zero byte, since short texts arrive padded with zeros to the
    // report's length. Without a zero, find gives npos and substr takes all of the data.
    const std::string text = latin1ToUtf8(all.substr(0, all.find('\0')));
    lua_pushlstring(L, text.data(), text.size());
    lua_setfield(L, -2, "text");
    const std::string hex = dataHex(report);
    lua_pushlstring(L, hex.data(), hex.size());
    lua_setfield(L, -2, "hex");
    lua_pushlstring(L, reinterpret_cast<const char *>(report.data()), report.size());
    lua_setfield(L, -2, "raw");
}

// Builds a new global "device" at the start and again after wait_for_device, because a reflashed
// device may have another name or other lengths. A script that kept the old table in a variable
// still sees the old values.
void Engine::pushDeviceTable()
{
    lua_State *L = m_current;
    const ScriptReportLengths lengths = m_device.reportLengths();
    const std::string name = m_device.name();
    lua_createtable(L, 0, 4);
    lua_pushlstring(L, name.data(), name.size());
    lua_setfield(L, -2, "name");
    lua_pushinteger(L, lengths.input);
    lua_setfield(L, -2, "input_length");
    lua_pushinteger(L, lengths.output);
    lua_setfield(L, -2, "output_length");
    lua_pushinteger(L, lengths.feature);
    lua_setfield(L, -2, "feature_length");
    lua_setglobal(L, "device");
}

// ---- arguments, read without raising Lua errors --------------------------------------------

std::string argError(Engine &engine, int arg, const std::string &function, const std::string &what)
{
    // Worded like Lua's own argument errors, with the script's line in front: "test.lua:3: bad
    // argument #1 to 'hex' (a string of hex bytes expected)".
    return engine.where() + ": bad argument #" + std::to_string(arg) + " to '" + function + "' (" +
           what + ")";
}

// A missing field and one that is no number both give nullopt, and a numeric string such as "5"
// counts as no number. The table index must be positive, because the pushed key shifts what a
// negative index means.
std::optional<double> rawNumberField(lua_State *L, int table, const char *key)
{
    lua_pushstring(L, key);
    lua_rawget(L, table);
    std::optional<double> value;
    if (lua_type(L, -1) == LUA_TNUMBER)
        value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

// The field's type, its value left on the stack (pop it).
int rawField(lua_State *L, int table, const char *key)
{
    // As in rawNumberField, the index must be positive. A missing field leaves a nil on the stack,
    // which needs popping just the same.
    lua_pushstring(L, key);
    return lua_rawget(L, table);
}

// The value must be a string or a number; for other types lua_tolstring gives null. The size comes
// from Lua, so zero bytes inside the string are kept.
std::string stringAt(lua_State *L, int index)
{
    std::size_t size = 0;
    const char *text = lua_tolstring(L, index, &size);
    return std::string(text, size);
}

// Why a script did not load, its message on top of the stack.
std::string loadError(lua_State *L, int status)
{
    const std::string message = stringAt(L, -1);
    return status == LUA_ERRFILE ? "cannot read the script: " + message : message;
}

// Bytes from a string (as they are), an array of numbers, or a report table (its data).
std::optional<std::vector<std::uint8_t>> bytesAt(Engine &engine, int index, std::string &error)
{
    // Reads the stack of m_current, so it belongs inside a protect() body, where that is the
    // caller's own L.
    lua_State *L = engine.m_current;
    // Made absolute because the pushes below would shift a negative index.
    index = lua_absindex(L, index);
    if (lua_type(L, index) == LUA_TSTRING) {
        const std::string text = stringAt(L, index);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }
    if (lua_type(L, index) != LUA_TTABLE) {
        error =
            std::string("a string or a table of bytes expected, got ") + luaL_typename(L, index);
        return std::nullopt;
    }
    // A string in "data" makes the table count as a report, and its array part is then not looked
    // at. So a report from get() can go straight into send() or a checksum.
    if (rawField(L, index, "data") == LUA_TSTRING) {
        const std::string text = stringAt(L, -1);
        lua_pop(L, 1);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }
    lua_pop(L, 1);
    std::vector<std::uint8_t> bytes;
    const auto count = lua_rawlen(L, index);
    for (lua_Unsigned i = 1; i <= count; ++i) {
        lua_rawgeti(L, index, static_cast<lua_Integer>(i));
        int isInteger = 0;
        // Takes whatever Lua converts to an integer without loss, so 3.0 passes and 3.5 does not.
        // A nil inside the counted range is refused as well, under its position from 1.
        const lua_Integer value = lua_tointegerx(L, -1, &isInteger);
        lua_pop(L, 1);
        if (!isInteger || value < 0 || value > 255) {
            error = "byte " + std::to_string(i) + " is not a number from 0 to 255";
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    // An empty table ends here with no bytes, which is a valid result; errors are told by nullopt.
    return bytes;
}

// The reports of a type the device declares, for the checks of an ID; empty: unknown.
std::vector<std::uint8_t> declaredIds(const ScriptDevice &device, ReportType type, bool &known)
{
    const std::vector<ReportLayout> reports = device.reports();
    // This separates a device that lists no layouts at all from one that lists some but none of
    // this type. The first cannot be checked, the second is an error in the script.
    known = !reports.empty();
    std::vector<std::uint8_t> ids;
    for (const ReportLayout &report : reports)
        if (report.type == type)
            ids.push_back(report.id);
    return ids;
}

// Returns if the ID may be used and raises a catchable error if not. After it returns, the ID is
// within 0 to 255, which the callers' casts to a byte rely on.
void checkReportId(Engine &engine, ReportType type, lua_Integer id)
{
    if (id < 0 || id > 255)
        engine.scriptError(engine.where() + ": report ID " + std::to_string(id) +
                           " is not a number from 0 to 255");
    bool known = false;
    const std::vector<std::uint8_t> ids = declaredIds(engine.m_device, type, known);
    // With no layouts to compare against, each ID that fits a byte is let through.
    if (!known)
        return;
    if (ids.empty())
        engine.scriptError(engine.where() + ": the device has no " + typeName(type) + " report");
    if (std::find(ids.begin(), ids.end(), static_cast<std::uint8_t>(id)) != ids.end())
        return;
    std::string list;
    for (const std::uint8_t declared : ids)
        list += (list.empty() ? "" : ", ") + std::to_string(declared);
    // A lone ID 0 means that the device does not number its reports of this type, so the message
    // says to use 0 instead of listing it. With IDs 1 and 2 declared, asking for 3 gives "(its
    // output reports: 1, 2)".
    const bool numbered = !(ids.size() == 1 && ids[0] == 0);
    engine.scriptError(engine.where() + ": report ID " + std::to_string(id) + " is not an " +
                       typeName(type) + " report of this device (" +
                       (numbered ? "its " + std::string(typeName(type)) + " reports: " + list
                                 : std::string("it numbers none: use ID 0")) +
                       ")");
}

[[noreturn]] void deviceGone(Engine &engine, const std::string &where, const std::string &call)
{
    engine.fatal(ScriptResult::DeviceError,
                 where + ": the device went away during " + call +
                     " (wait_for_device(ms) waits for it across a reflash)");
}

// Returns when the device did what `what` asked; `doing` names it for a build that cannot.
void checkAnswer(Engine &engine, const std::string &where, const DeviceAnswer &answer,
                 const std::string &call, const std::string &doing, const std::string &what)
{
    // What a script can survive depends on the status: NotSupported is a catchable error, so a
    // script may try a call and carry on without it, while the other failures end the run. The
    // calls do not return, so no case falls through.
    switch (answer.status) {
    case DeviceStatus::Ok:
        return;
    case DeviceStatus::Gone:
        deviceGone(engine, where, call);
    case DeviceStatus::NotSupported:
        engine.scriptError(where + ": " + doing + " is not supported by this build" +
                           (answer.detail.empty() ? "" : " (" + answer.detail + ")"));
    case DeviceStatus::Timeout:
    case DeviceStatus::Failed:
        engine.fatal(ScriptResult::Failed, where + ": " + what + " failed: " + answer.detail);
    }
}

// ---- the API ---------------------------------------------------------------------------------

int apiSend(lua_State *L)
{
    // Works in four steps: collect the data bytes, read the ID and the kind from the options,
    // check both against the device, then build and send one full-length report.
    return Engine::protect(L, [L](Engine &engine) -> int {
        const std::string where = engine.where();
        const int nargs = lua_gettop(L);
        if (nargs < 1)
            engine.scriptError(argError(engine, 1, "send", "what to send expected"));
        std::vector<std::uint8_t> data;
        lua_Integer id = 0;
        SendKind kind = SendKind::OutputInterrupt;
        std::string error;
        // Options: the second argument, or the first when it is a table of named fields.
        int options = nargs >= 2 ? 2 : lua_type(L, 1) == LUA_TTABLE ? 1 : 0;
        bool haveData = false;
        if (lua_type(L, 1) == LUA_TTABLE) {
            // Fills data from one named field and says whether the field was there. A field that
            // is present but no string is an error, so a mistyped value is not passed over in
            // silence.
            const auto take = [&](const char *key) {
                const int type = rawField(L, 1, key);
                if (type == LUA_TNIL) {
                    lua_pop(L, 1);
                    return false;
                }
                if (type != LUA_TSTRING)
                    engine.scriptError(
                        argError(engine, 1, "send", std::string("'") + key + "' must be a string"));
                const std::string text = stringAt(L, -1);
                lua_pop(L, 1);
                if (std::string(key) == "text") {
                    const auto latin1 = utf8ToLatin1(text);
                    if (!latin1)
                        engine.scriptError(where +
                                           ": text has a character beyond Latin-1 (U+00FF)");
                    data.assign(latin1->begin(), latin1->end());
                } else if (std::string(key) == "hex") {
                    const auto pattern = parseBytePattern(text, false, error);
                    if (!pattern)
                        engine.scriptError(where + ": hex: " + error);
                    // The elements are optionals and are dereferenced unchecked, which relies on a
                    // parse with false leaving none of them empty. expect() passes true instead
                    // and keeps the pattern as it is.
                    for (const auto &byte : pattern->bytes)
                        data.push_back(*byte);
                } else {
                    data.assign(text.begin(), text.end());
                }
                return true;
            };
            // The first field present wins and the rest are not read: {hex="01 02", data="x"}
            // sends the two bytes of hex.
            haveData = take("text") || take("hex") || take("data");
            // send{id=3} has nothing to send and stops here. send({}, {id=3}) passes, because the
            // second argument shows that the empty list is meant; it sends a report whose data
            // bytes are all zero.
            if (!haveData && lua_rawlen(L, 1) == 0 && nargs < 2) {
                engine.scriptError(where +
                                   ": send{...} wants text=, hex=, data= or a list of bytes");
            }
        }
        if (!haveData) {
            const auto bytes = bytesAt(engine, 1, error);
            if (!bytes)
                engine.scriptError(argError(engine, 1, "send", error));
            data = *bytes;
        }
        if (options > 0 && lua_type(L, options) == LUA_TTABLE) {
            // Tested before the cast, which would turn 2.5 into report 2.
            if (const auto value = rawNumberField(L, options, "id")) {
                if (*value != std::floor(*value))
                    engine.scriptError(where + ": report ID must be a whole number");
                id = static_cast<lua_Integer>(*value);
            }
            // Without a "type" string the report goes out as an interrupt output.
            if (rawField(L, options, "type") == LUA_TSTRING) {
                const std::string type = stringAt(L, -1);
                if (type == "output" || type == "interrupt")
                    kind = SendKind::OutputInterrupt;
                else if (type == "set_report")
                    kind = SendKind::OutputSetReport;
                else if (type == "feature")
                    kind = SendKind::FeatureSet;
                else
                    engine.scriptError(where + ": type '" + type +
                                       "' is not one of output, set_report, feature");
            }
            lua_pop(L, 1);
        } else if (options == 2 && !lua_isnil(L, 2)) {
            engine.scriptError(argError(engine, 2, "send", "a table of options expected"));
        }

        const ReportType type =
            kind == SendKind::FeatureSet ? ReportType::Feature : ReportType::Output;
        // Has to wait until the options are read, as the IDs are declared separately for output
        // and feature reports.
        checkReportId(engine, type, id);
        const ScriptReportLengths lengths = engine.m_device.reportLengths();
        const std::uint16_t longest =
            kind == SendKind::FeatureSet ? lengths.feature : lengths.output;
        // A control transfer goes out as long as it is given: hidraw and usbhid never cut it
        // to the report, and a board may stall a SET_REPORT longer than the one it has. So
        // it is as long as the descriptor makes that report, as a get asks for; only the
        // interrupt path pads to the longest, as the Debug page does.
        const auto length = static_cast<std::uint16_t>(
            kind == SendKind::OutputInterrupt
                ? longest
                : controlReportLength(engine.m_device.reports(), type,
                                      static_cast<std::uint8_t>(id), longest));
        // Must come before the length - 1 below, which would wrap round for a length of 0.
        if (length == 0)
            engine.scriptError(where + ": the device has no " + typeName(type) + " report");
        // The length counts the ID byte: a length of 65 leaves room for 64 data bytes, and a 65th
        // is refused rather than cut off.
        if (data.size() > std::size_t{length} - 1)
            engine.scriptError(where + ": a report of " + std::to_string(data.size()) +
                               " data bytes is longer than the device's " + typeName(type) +
                               " report (" + std::to_string(length - 1) + " data bytes)");
        // Unused bytes stay zero. With length 9, ID 0 and two data bytes, the report is the ID,
        // the two bytes and six zeros.
        std::vector<std::uint8_t> report(length, 0);
        report[0] = static_cast<std::uint8_t>(id);
        std::copy(data.begin(), data.end(), report.begin() + 1);

        const auto started = ScriptClock::now();
        // Written before sending, so that a failure and a finished step describe the report in the
        // same words.
        const std::string what = std::string("send ") + kindName(kind) + " id " +
                                 std::to_string(id) + ": " + hexText(data, 16);
        const DeviceAnswer answer = engine.m_device.send(kind, report);
        checkAnswer(engine, where, answer, "send",
                    std::string("sending a ") + kindName(kind) + " report", what);
        engine.step(where, what, "ok", started);
        return 0;
    });
}

int apiGet(lua_State *L)
{
    // Accepts get(), get("input", 3) and get{type="input", id=3}; what is left out becomes a
    // feature report with ID 0. The report comes back as a table built by pushReport.
    return Engine::protect(L, [L](Engine &engine) -> int {
        const std::string where = engine.where();
        std::string type = "feature";
        lua_Integer id = 0;
        // A fraction would ask for another report (2.5 read as 0): refused, as send refuses it.
        const auto takeId = [&](double value) {
            if (value != std::floor(value))
                engine.scriptError(where + ": report ID must be a whole number");
            id = static_cast<lua_Integer>(value);
        };
        if (lua_type(L, 1) == LUA_TTABLE) {
            if (rawField(L, 1, "type") == LUA_TSTRING)
                type = stringAt(L, -1);
            lua_pop(L, 1);
            if (const auto value = rawNumberField(L, 1, "id"))
                takeId(*value);
        } else if (lua_type(L, 1) == LUA_TSTRING) {
            type = stringAt(L, 1);
            if (lua_type(L, 2) == LUA_TNUMBER)
                takeId(lua_tonumber(L, 2));
        } else if (!lua_isnone(L, 1)) {
            engine.scriptError(argError(engine, 1, "get", "\"feature\", \"input\" or a table"));
        }
        if (type != "feature" && type != "input")
            engine.scriptError(where + ": get type '" + type + "' is not feature or input");
        const GetKind kind = type == "feature" ? GetKind::Feature : GetKind::Input;
        const ReportType reportType = type == "feature" ? ReportType::Feature : ReportType::Input;
        checkReportId(engine, reportType, id);

        const auto started = ScriptClock::now();
        const std::string what = "get " + type + " id " + std::to_string(id);
        // The cast loses nothing, as checkReportId has refused IDs outside 0 to 255.
        const DeviceAnswer answer = engine.m_device.get(kind, static_cast<std::uint8_t>(id));
        checkAnswer(engine, where, answer, "get", "getting a " + type + " report", what);
        engine.step(where, what, "ok: " + dataHex(answer.report, 16), started);
        engine.pushReport(answer.report);
        return 1;
    });
}

int apiExpect(lua_State *L)
{
    // Reads the conditions, checks that this device could meet them, then takes input reports
    // until one matches or the time is up. A match returns the report as a table. A wrong report,
    // or none in time, ends the run through fatal(), so pcall cannot hide a failed expectation.
    return Engine::protect(L, [L](Engine &engine) -> int {
        const std::string where = engine.where();
        std::optional<BytePattern> bytes;
        std::optional<std::string> textPattern;
        std::optional<std::string> field;
        std::optional<double> fieldValue;
        std::optional<lua_Integer> id;
        double within = kDefaultWithinMs;
        bool skip = false;
        std::string error;

        if (lua_type(L, 1) == LUA_TSTRING) {
            bytes = parseBytePattern(stringAt(L, 1), true, error);
            if (!bytes)
                engine.scriptError(where + ": expect: " + error);
            if (lua_type(L, 2) == LUA_TNUMBER)
                within = lua_tonumber(L, 2);
        } else if (lua_type(L, 1) == LUA_TTABLE) {
            if (rawField(L, 1, "bytes") == LUA_TSTRING) {
                bytes = parseBytePattern(stringAt(L, -1), true, error);
                if (!bytes)
                    engine.scriptError(where + ": expect: " + error);
            }
            lua_pop(L, 1);
            if (rawField(L, 1, "text") == LUA_TSTRING) {
                const auto latin1 = utf8ToLatin1(stringAt(L, -1));
                if (!latin1)
                    engine.scriptError(where + ": text pattern has a character beyond Latin-1");
                textPattern = *latin1;
            }
            lua_pop(L, 1);
            if (rawField(L, 1, "field") == LUA_TSTRING)
                field = stringAt(L, -1);
            lua_pop(L, 1);
            fieldValue = rawNumberField(L, 1, "value");
            if (const auto value = rawNumberField(L, 1, "id"))
                id = static_cast<lua_Integer>(*value);
            if (const auto value = rawNumberField(L, 1, "within"))
                within = *value;
            // Lua's own idea of truth applies: nil and false are off, and everything else, 0
            // included, is on.
            rawField(L, 1, "skip");
            skip = lua_toboolean(L, -1);
            lua_pop(L, 1);
        } else if (!lua_isnone(L, 1)) {
            engine.scriptError(argError(engine, 1, "expect", "a byte pattern or a table"));
        }
        // Written as !(within >= 0) so that NaN, for which each comparison is false, is refused
        // too.
        if (!(within >= 0) || within > 1e9)
            engine.scriptError(where + ": expect: within must be milliseconds from 0");
        if (field && !fieldValue)
            engine.scriptError(where + ": expect{field=...} needs value=");

        const std::uint16_t inputLength = engine.m_device.reportLengths().input;
        if (inputLength == 0)
            engine.scriptError(where + ": the device has no input report");
        if (id)
            checkReportId(engine, ReportType::Input, *id);
        // Such a pattern could not match any report, so the script hears of it at once instead of
        // after a time-out.
        if (bytes && bytes->bytes.size() > std::size_t{inputLength} - 1)
            engine.scriptError(where + ": the pattern of " + std::to_string(bytes->bytes.size()) +
                               " bytes is longer than the device's input report (" +
                               std::to_string(inputLength - 1) + " data bytes)");
        // May be null, which matters only when a field is to be matched; the check here lets the
        // matcher use it unchecked.
        const ReportFieldDecoder *decoder = engine.m_device.fieldDecoder();
        if (field && !decoder)
            engine.scriptError(where + ": matching field '" + *field +
                               "' needs the report descriptor decoder, which this build lacks");

        std::string wanted = "input report";
        if (id)
            wanted += " id " + std::to_string(*id);
        if (bytes)
            wanted += " " + bytes->text();
        if (textPattern)
            wanted += " with text matching \"" + latin1ToUtf8(*textPattern) + "\"";
        if (field)
            wanted += " with " + *field + " = " + number(*fieldValue);
        const std::string what = "expect " + wanted + " within " + number(within) + " ms";

        // string.find as the library has it, whatever the script did to its own copy.
        const auto textMatches = [&](const std::vector<std::uint8_t> &report) {
            const std::string_view all(reinterpret_cast<const char *>(report.data()) + 1,
                                       report.size() - 1);
            const std::string_view text = all.substr(0, all.find('\0'));
            // openSandbox put the function in the registry before the script could replace
            // string.find.
            lua_getfield(L, LUA_REGISTRYINDEX, "quillon.find");
            lua_pushlstring(L, text.data(), text.size());
            lua_pushlstring(L, textPattern->data(), textPattern->size());
            // A malformed pattern makes string.find raise a Lua error, and its jump would skip the
            // strings and vectors alive here. The pcall stops it, and the exception below carries
            // the message to protect(), which raises it as an error the script may catch.
            if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
                engine.m_pending = where + ": text pattern: " + stringAt(L, -1);
                lua_pop(L, 1);
                throw std::runtime_error(engine.m_pending);
            }
            const bool found = !lua_isnil(L, -1);
            lua_pop(L, 1);
            return found;
        };
        // All the conditions given must hold, and with none given each report that is not empty
        // matches. Only the field test fills in why, so the failure message can show the value
        // that came.
        const auto matches = [&](const std::vector<std::uint8_t> &report, std::string &why) {
            if (report.empty())
                return false;
            if (id && report[0] != *id)
                return false;
            if (bytes && !bytes->matches(std::span(report).subspan(1)))
                return false;
            if (textPattern && !textMatches(report))
                return false;
            if (field) {
                const auto value = decoder->fieldValue(*field, report, why);
                // Compared as doubles and without tolerance, so a value of 1.5 cannot match a
                // whole field value.
                if (!value || static_cast<double>(*value) != *fieldValue) {
                    if (value)
                        why = *field + " = " + std::to_string(*value);
                    return false;
                }
            }
            return true;
        };

        const auto started = ScriptClock::now();
        // One deadline for the whole call: skipped reports do not extend it.
        const auto deadline = started + msDuration(within);
        int mismatched = 0;
        std::string last;
        for (;;) {
            engine.checkInterrupt();
            const auto now = ScriptClock::now();
            // Asking the device for at most one slice brings control back to checkInterrupt while
            // no report comes. A Timeout answer for a slice is no failure; it just leads on to the
            // deadline test below.
            const auto slice = std::min({deadline, now + kSlice, engine.limitDeadline()});
            DeviceAnswer answer = engine.m_device.nextInput(slice);
            if (answer.status == DeviceStatus::Gone)
                deviceGone(engine, where, "expect");
            if (answer.status == DeviceStatus::Failed ||
                answer.status == DeviceStatus::NotSupported)
                engine.fatal(ScriptResult::Failed, where + ": " + what + ": " + answer.detail);
            if (answer.status == DeviceStatus::Ok) {
                std::string why;
                if (matches(answer.report, why)) {
                    engine.step(where, what,
                                "ok after " + msText(msSince(started)) +
                                    " ms: " + dataHex(answer.report, 16),
                                started);
                    engine.pushReport(answer.report);
                    return 1;
                }
                // Counted and described for the final message. Without skip the first report that
                // does not match ends the run right here.
                ++mismatched;
                last = "id " + std::to_string(answer.report.empty() ? 0 : answer.report[0]) + ": " +
                       dataHex(answer.report, 24) + (why.empty() ? "" : " (" + why + ")");
                if (!skip)
                    engine.fatal(ScriptResult::Failed, where + ": expected " + wanted + ", came " +
                                                           last + " after " +
                                                           msText(msSince(started)) + " ms");
            }
            // Tested after the device was asked, so within=0 still looks once for a report that is
            // already waiting.
            if (ScriptClock::now() >= deadline) {
                engine.fatal(ScriptResult::Failed,
                             where + ": expected " + wanted + " within " + number(within) +
                                 " ms; " +
                                 (mismatched == 0 ? std::string("no input report came")
                                                  : std::to_string(mismatched) +
                                                        " other report(s) came, the last " + last));
            }
        }
    });
}

int apiSleep(lua_State *L)
{
    return Engine::protect(L, [L](Engine &engine) -> int {
        const std::string where = engine.where();
        int isNumber = 0;
        // A numeric string such as "20" is accepted as well. The check below refuses NaN through
        // !(ms >= 0) and caps the time so that msDuration cannot overflow.
        const double ms = lua_tonumberx(L, 1, &isNumber);
        if (!isNumber || !(ms >= 0) || ms > 1e12)
            engine.scriptError(argError(engine, 1, "sleep", "milliseconds from 0 expected"));
        const auto started = ScriptClock::now();
        engine.waitUntil(started + msDuration(ms));
        engine.step(where, "sleep " + number(ms) + " ms", "ok", started);
        return 0;
    });
}

int apiEvery(lua_State *L)
{
    // Calls function 3 at start, start + period and so on until the duration is over, then reports
    // how late the calls were. Only finished runs are reported as a step: an error in the callback
    // leaves before that.
    return Engine::protect(L, [L](Engine &engine) -> int {
        const std::string where = engine.where();
        int isNumber = 0;
        const double period = lua_tonumberx(L, 1, &isNumber);
        if (!isNumber || !(period >= 0.1) || period > 1e9)
            engine.scriptError(argError(engine, 1, "every", "a period of 0.1 ms or more expected"));
        const double duration = lua_tonumberx(L, 2, &isNumber);
        if (!isNumber || !(duration >= 0) || duration > 1e12)
            engine.scriptError(argError(engine, 2, "every", "a duration in ms from 0 expected"));
        if (lua_type(L, 3) != LUA_TFUNCTION)
            engine.scriptError(argError(engine, 3, "every", "a function expected"));

        // Absolute deadlines from one start: a late call does not push the later ones.
        const auto start = ScriptClock::now();
        const auto end = start + msDuration(duration);
        std::vector<double> late; // ms past each deadline at wake-up
        long long missed = 0;
        // Index of the deadline, from 0, so the first call is due at once. The callback gets k +
        // 1; the numbers it sees skip over missed deadlines.
        long long k = 0;
        for (;;) {
            // Multiplied from the start each time and not added up, so rounding errors do not pile
            // up over many calls.
            const auto due = start + msDuration(period * static_cast<double>(k));
            // The end is not a deadline of its own: every(10, 100) calls ten times.
            if (due >= end)
                break;
            engine.waitUntil(due);
            late.push_back(msSince(due));
            lua_pushvalue(L, 3);
            lua_pushinteger(L, k + 1);
            // Called protected, because a plain lua_call would let an error jump past the vector
            // of late times above.
            const int status = lua_pcall(L, 1, 1, 0);
            engine.m_current = L; // an error may have jumped past a call's own restore
            if (status != LUA_OK) {
                // A fatal end is raised again from m_fatal, after dropping the copy of its message
                // that pcall left. Another error stays on top of the stack, where Raise expects
                // the error value, and so reaches the script unchanged.
                if (engine.m_fatal) {
                    lua_pop(L, 1);
                    engine.fatal(engine.m_fatal->result, engine.m_fatal->message);
                }
                throw Raise{};
            }
            // Only a real false ends the series. A callback without a return value gives nil and
            // goes on.
            const bool stop = lua_type(L, -1) == LUA_TBOOLEAN && !lua_toboolean(L, -1);
            lua_pop(L, 1);
            if (stop)
                break;
            // Deadlines already past are skipped, not run in a burst.
            long long next = k + 1;
            // With a period of 10 ms and a first call that takes 35 ms, reached is 3 and next is
            // 1: the deadlines at 10, 20 and 30 ms count as missed, and the next call is due at 40
            // ms.
            const auto reached = static_cast<long long>(std::floor(msSince(start) / period));
            if (reached >= next) {
                missed += reached - next + 1;
                next = reached + 1;
            }
            k = next;
        }
        std::vector<double> sorted = late;
        std::sort(sorted.begin(), sorted.end());
        const auto percentile = [&](double p) {
            if (sorted.empty())
                return 0.0;
            // Nearest rank: of 10 values p50 is the 5th smallest (ceil(5) - 1 = index 4) and p99
            // the largest (ceil(9.9) - 1 = index 9). The min keeps the index inside the list.
            const auto at = static_cast<std::size_t>(std::ceil(p * double(sorted.size()))) - 1;
            return sorted[std::min(at, sorted.size() - 1)];
        };
        char result[160];
        std::snprintf(result, sizeof result,
                      "%zu calls, late p50 %.3f ms, p99 %.3f ms, max %.3f ms, %lld missed",
                      late.size(), percentile(0.5), percentile(0.99),
                      sorted.empty() ? 0.0 : sorted.back(), missed);
        engine.step(where, "every " + number(period) + " ms for " + number(duration) + " ms",
                    result, start);
        return 0;
    });
}

int apiWaitForDevice(lua_State *L)
{
    // Waits for the device to go away and come back, as it does in a reflash. The call returns
    // true or ends the run, so a script need not test the result.
    return Engine::protect(L, [L](Engine &engine) -> int {
        const std::string where = engine.where();
        int isNumber = 0;
        const double ms = lua_tonumberx(L, 1, &isNumber);
        if (!isNumber || !(ms >= 0) || ms > 1e12)
            engine.scriptError(argError(engine, 1, "wait_for_device", "a time-out in ms expected"));
        const auto started = ScriptClock::now();
        const auto deadline = started + msDuration(ms);
        // Lives outside the loop because the removal and the return may fall into different
        // slices. It also decides which of the two failure messages is given.
        bool sawRemoval = false;
        for (;;) {
            engine.checkInterrupt();
            const auto slice =
                std::min({deadline, ScriptClock::now() + kSlice, engine.limitDeadline()});
            if (engine.m_device.waitForDevice(slice, sawRemoval))
                break;
            if (ScriptClock::now() >= deadline) {
                engine.fatal(ScriptResult::Failed,
                             where + ": the device " +
                                 (sawRemoval ? "went away but did not come back"
                                             : "did not go away and come back") +
                                 " within " + number(ms) + " ms");
            }
        }
        // Before the step is reported and before the script goes on, so that the script's next
        // line already sees the new name and lengths.
        engine.pushDeviceTable();
        engine.step(where, "wait_for_device " + number(ms) + " ms",
                    "back after " + number(std::round(msSince(started))) +
                        " ms: " + engine.m_device.name(),
                    started);
        lua_pushboolean(L, 1);
        return 1;
    });
}

// The text is put together outside protect(), since luaL_tolstring may call a script's __tostring
// and raise an error. That does no harm here, as no C++ object is on this frame yet.
int apiLog(lua_State *L)
{
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        luaL_tolstring(L, i, nullptr);
        if (i < n)
            lua_pushliteral(L, "\t");
    }
    // n texts with a tab between each two make 2n - 1 values: three arguments give five. Without
    // arguments, lua_concat pushes an empty string and an empty line is logged.
    lua_concat(L, n == 0 ? 0 : 2 * n - 1);
    return Engine::protect(L, [L](Engine &engine) -> int {
        engine.m_observer.log(engine.where(), stringAt(L, -1));
        return 0;
    });
}

int apiFail(lua_State *L)
{
    // May raise for an argument that is no string, so it too stands before protect(). The pointer
    // stays valid inside the body because the argument remains on the stack.
    const char *message = luaL_optstring(L, 1, "failed");
    return Engine::protect(L, [message](Engine &engine) -> int {
        engine.fatal(ScriptResult::Failed, engine.where() + ": " + message);
    });
}

// A byte range as string.sub counts it: from i to j, 1-based, negatives from the end.
template <class Result>
int checksumFunction(lua_State *L, Result (*function)(std::span<const std::uint8_t>))
{
    // Shared by the checksum functions. The range defaults to the whole of the data, i = 1 and j =
    // -1. With 10 bytes, (-4, -1) becomes i = 7 and j = 10, the last four bytes.
    return Engine::protect(L, [L, function](Engine &engine) -> int {
        std::string error;
        const auto bytes = bytesAt(engine, 1, error);
        if (!bytes)
            engine.scriptError(argError(engine, 1, "checksum", error));
        const auto size = static_cast<lua_Integer>(bytes->size());
        lua_Integer i = lua_type(L, 2) == LUA_TNUMBER ? lua_tointeger(L, 2) : 1;
        lua_Integer j = lua_type(L, 3) == LUA_TNUMBER ? lua_tointeger(L, 3) : -1;
        // A start before the first byte is moved to 1, as string.sub does.
        if (i < 0)
            i = std::max<lua_Integer>(size + i + 1, 1);
        else if (i == 0)
            i = 1;
        // A negative end beyond the start becomes 0 or less here, which leaves the range empty.
        if (j < 0)
            j = size + j + 1;
        else if (j > size)
            j = size;
        // Stays empty when i > j, also when i lies past the end of the data. Only with i <= j is 1
        // <= i and j <= size certain, as subspan requires; an empty range still goes to the
        // checksum function.
        std::span<const std::uint8_t> range;
        if (i <= j)
            range = std::span(*bytes).subspan(static_cast<std::size_t>(i - 1),
                                              static_cast<std::size_t>(j - i + 1));
        lua_pushinteger(L, static_cast<lua_Integer>(function(range)));
        return 1;
    });
}

int apiCrc8(lua_State *L)
{
    return checksumFunction(L, checksum::crc8);
}
int apiCrc16Ccitt(lua_State *L)
{
    return checksumFunction(L, checksum::crc16CcittFalse);
}
int apiCrc16Modbus(lua_State *L)
{
    return checksumFunction(L, checksum::crc16Modbus);
}
int apiCrc32(lua_State *L)
{
    return checksumFunction(L, checksum::crc32);
}
int apiSum8(lua_State *L)
{
    return checksumFunction(L, checksum::sum8);
}

int apiHex(lua_State *L)
{
    return Engine::protect(L, [L](Engine &engine) -> int {
        if (lua_type(L, 1) != LUA_TSTRING)
            engine.scriptError(argError(engine, 1, "hex", "a string of hex bytes expected"));
        std::string error;
        const auto pattern = parseBytePattern(stringAt(L, 1), false, error);
        if (!pattern)
            engine.scriptError(engine.where() + ": hex: " + error);
        std::string bytes;
        for (const auto &byte : pattern->bytes)
            bytes += static_cast<char>(*byte);
        // Pushed with its size, so that zero bytes in the data do not end the string.
        lua_pushlstring(L, bytes.data(), bytes.size());
        return 1;
    });
}

int apiToHex(lua_State *L)
{
    // Takes the same inputs as send's plain data: a string, a list of bytes, or a report table,
    // whose ID is left out.
    return Engine::protect(L, [L](Engine &engine) -> int {
        std::string error;
        const auto bytes = bytesAt(engine, 1, error);
        if (!bytes)
            engine.scriptError(argError(engine, 1, "tohex", error));
        const std::string text = hexText(*bytes);
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    });
}

int apiLatin1(lua_State *L)
{
    // Turns a script's UTF-8 text into one byte per character, for a device that wants Latin-1:
    // "é" goes in as two bytes and comes out as the single byte E9.
    return Engine::protect(L, [L](Engine &engine) -> int {
        if (lua_type(L, 1) != LUA_TSTRING)
            engine.scriptError(argError(engine, 1, "latin1", "a string expected"));
        const auto latin1 = utf8ToLatin1(stringAt(L, 1));
        if (!latin1)
            engine.scriptError(engine.where() +
                               ": latin1: a character beyond Latin-1 (U+00FF), or no UTF-8");
        lua_pushlstring(L, latin1->data(), latin1->size());
        return 1;
    });
}

// pcall, xpcall and coroutine.resume catch errors; a failed expectation, a stop or a device
// that went must still end the script.
int guarded(lua_State *L)
{
    // Calls the wrapped function, kept as upvalue 1, with the script's own arguments and hands
    // back all of its results.
    const int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, LUA_MULTRET);
    Engine &engine = engineOf(L);
    // The catcher has just returned normally with the fatal error in its hands, so it is raised
    // again. Each guarded call further out does the same until the error reaches run().
    if (engine.m_fatal) {
        lua_pushstring(L, engine.m_fatal->message.c_str());
        return lua_error(L);
    }
    return lua_gettop(L);
}

// load(), for text only: no precompiled chunk, which could break the interpreter.
int textLoad(lua_State *L)
{
    lua_settop(L, 4);
    // Argument 3 of load is the mode. Whatever the script gave is replaced by "t", so it cannot
    // ask for binary chunks.
    lua_pushliteral(L, "t");
    lua_replace(L, 3);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 4, LUA_MULTRET);
    return lua_gettop(L);
}

// Puts guarded in place of a function, in a library table or, with a null table, among the
// globals. The original lives on as the closure's upvalue.
void guard(lua_State *L, const char *table, const char *name)
{
    if (table)
        lua_getglobal(L, table);
    else
        lua_pushglobaltable(L);
    lua_getfield(L, -1, name);
    lua_pushcclosure(L, guarded, 1);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

// Lua calls this after each 1000 instructions, so a loop that calls no API function still sees a
// stop or the time limit. It goes through protect() to have the error raised on the thread that
// was interrupted.
void hook(lua_State *L, lua_Debug *)
{
    // Every C++ object of this frame is gone before checkInterrupt raises.
    Engine::protect(L, [](Engine &engine) -> int {
        engine.checkInterrupt();
        return 0;
    });
}

// Lua's allocator, which also keeps the count of bytes in use. A null for a request makes Lua
// collect garbage and try again, and then raise a memory error.
void *allocate(void *user, void *block, std::size_t oldSize, std::size_t newSize)
{
    auto &used = *static_cast<std::pair<std::size_t, std::size_t> *>(user); // used, limit
    // For a new block Lua passes the kind of object in oldSize and not a size, so it must not be
    // counted.
    const std::size_t old = block ? oldSize : 0;
    if (newSize == 0) {
        std::free(block);
        used.first -= old;
        return nullptr;
    }
    // Only growth is refused, as Lua expects shrinking to succeed. With 900 bytes in use and a
    // limit of 1000, growing a block from 100 to 250 would give 1050 and is turned down.
    if (newSize > old && used.first - old + newSize > used.second)
        return nullptr;
    void *grown = std::realloc(block, newSize);
    // If realloc fails the old block is still in use, so the count must stay as it was.
    if (grown)
        used.first = used.first - old + newSize;
    return grown;
}

// Sets up what a script can reach, and must run before the script is loaded. It can raise a Lua
// error when memory runs out, so run() calls it under lua_pcall.
void openSandbox(lua_State *L)
{
    // io, package and debug are not in this list, so their functions do not become globals.
    const luaL_Reg libraries[] = {
        {LUA_GNAME, luaopen_base},        {LUA_TABLIBNAME, luaopen_table},
        {LUA_STRLIBNAME, luaopen_string}, {LUA_MATHLIBNAME, luaopen_math},
        {LUA_UTF8LIBNAME, luaopen_utf8},  {LUA_COLIBNAME, luaopen_coroutine}};
    for (const luaL_Reg &library : libraries) {
        luaL_requiref(L, library.name, library.func, 1);
        lua_pop(L, 1);
    }
    // os: only the clocks.
    luaL_requiref(L, LUA_OSLIBNAME, luaopen_os, 0);
    // The full os table stays on the stack below the new one while the four functions are copied.
    // Only the new table becomes the global.
    lua_createtable(L, 0, 4);
    for (const char *name : {"time", "clock", "date", "difftime"}) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_setglobal(L, "os");
    lua_pop(L, 1);

    // No files, no bytecode, no output but log().
    for (const char *name : {"dofile", "loadfile", "require", "print"}) {
        // print is removed here along with the rest and comes back further down as another name
        // for log.
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_getglobal(L, "load");
    lua_pushcclosure(L, textLoad, 1);
    lua_setglobal(L, "load");
    lua_getglobal(L, "string");
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    // Saved for expect(), whose text patterns must not depend on a string.find that the script has
    // changed.
    lua_getfield(L, -1, "find");
    lua_setfield(L, LUA_REGISTRYINDEX, "quillon.find");
    lua_pop(L, 1);
    // These three hand an error back as a value, so they need the guard. coroutine.wrap does not,
    // as it passes errors on to its caller.
    guard(L, nullptr, "pcall");
    guard(L, nullptr, "xpcall");
    guard(L, "coroutine", "resume");

    const luaL_Reg api[] = {{"send", apiSend},
                            {"get", apiGet},
                            {"expect", apiExpect},
                            {"sleep", apiSleep},
                            {"every", apiEvery},
                            {"wait_for_device", apiWaitForDevice},
                            {"log", apiLog},
                            {"print", apiLog},
                            {"fail", apiFail},
                            {"crc8", apiCrc8},
                            {"crc16_ccitt", apiCrc16Ccitt},
                            {"crc16_modbus", apiCrc16Modbus},
                            {"crc32", apiCrc32},
                            {"sum8", apiSum8},
                            {"hex", apiHex},
                            {"tohex", apiToHex},
                            {"latin1", apiLatin1}};
    for (const luaL_Reg &function : api) {
        lua_pushcfunction(L, function.func);
        lua_setglobal(L, function.name);
    }
}

// The message handler for the script's main call. It adds no stack trace; it makes sure that run()
// finds a readable string whatever value was raised.
int traceback(lua_State *L)
{
    // Keep Lua's own "file:line: message"; a non-string error object gets a name.
    if (!lua_isstring(L, 1)) {
        // luaL_tolstring turns the value into text, through __tostring where there is one.
        // error({}) thus ends as "(error object is a table value: ...)".
        luaL_tolstring(L, 1, nullptr);
        lua_pushfstring(L, "(error object is a %s value: %s)", luaL_typename(L, 1),
                        lua_tostring(L, -1));
    }
    return 1;
}

// Meant for one call per Engine, since it sets m_L and the counters grow from their initial
// values. The order matters: memory limit, state, Engine pointer, sandbox, script, hook, call.
ScriptOutcome Engine::run(const std::string &chunkName, const std::string *source,
                          const std::string *path)
{
    // tostring(0.5), string.format and the steps' times read the same on every machine.
    const NumbersInC numbers;
    // Set before lua_newstate, which already allocates through it.
    m_memory = {0, m_options.memoryLimit};
    m_L = lua_newstate(allocate, &m_memory);
    if (!m_L)
        return {ScriptResult::ScriptError, "not enough memory for Lua", 0, 0};
    *static_cast<Engine **>(lua_getextraspace(m_L)) = this;
    // Needed before the sandbox is opened: pushDeviceTable works on m_current, and no protect()
    // has set it at that point.
    m_current = m_L;
    if (m_options.timeLimit) {
        // The clock starts here, so opening the libraries and loading the script count towards the
        // limit.
        m_limitDeadline = ScriptClock::now() + *m_options.timeLimit;
        m_limitText = "the script ran longer than its time limit of " +
                      number(static_cast<double>(m_options.timeLimit->count()) / 1000.0) + " s";
    }
    lua_State *L = m_L;
    // Opening the libraries may fail only for want of memory.
    lua_pushcfunction(L, [](lua_State *L) -> int {
        openSandbox(L);
        engineOf(L).pushDeviceTable();
        return 0;
    });
    // An error outside a protected call would make Lua abort the whole process.
    if (lua_pcall(L, 0, 0, 0) != LUA_OK)
        return {ScriptResult::ScriptError, stringAt(L, -1), 0, 0};

    int status = LUA_OK;
    // The "@" tells Lua that the name is a file's, so messages read "name:line:". Both ways of
    // loading take text only.
    if (source)
        status =
            luaL_loadbufferx(L, source->data(), source->size(), ("@" + chunkName).c_str(), "t");
    else
        status = luaL_loadfilex(L, path->c_str(), "t");
    if (status != LUA_OK)
        return {ScriptResult::ScriptError, loadError(L, status), 0, 0};
    // Coroutines created from now on inherit the hook, so the checks reach them too.
    lua_sethook(L, hook, LUA_MASKCOUNT, 1000);
    // The handler goes below the loaded chunk, where lua_pcall finds it at index -2.
    lua_pushcfunction(L, traceback);
    lua_insert(L, -2);
    status = lua_pcall(L, 0, 0, -2);
    // Looked at before the status, because a fatal end arrives here as a Lua error too and would
    // otherwise be reported as a mistake in the script.
    if (m_fatal) {
        m_fatal->steps = m_steps;
        return *m_fatal;
    }
    if (status != LUA_OK)
        return {ScriptResult::ScriptError, lua_isstring(L, -1) ? stringAt(L, -1) : "error", m_steps,
                0};
    return {ScriptResult::Passed, "", m_steps, 0};
}

} // namespace

// A stop by a signal follows the shell's convention: signal 15 gives 128 + 15 = 143. A stop
// without a signal gives 1, like a failed test.
int exitCodeOf(const ScriptOutcome &outcome)
{
    switch (outcome.result) {
    case ScriptResult::Passed:
        return 0;
    case ScriptResult::Failed:
    case ScriptResult::TimedOut:
        return 1;
    case ScriptResult::ScriptError:
        return 2;
    case ScriptResult::DeviceError:
        return 3;
    case ScriptResult::Stopped:
        return outcome.stopSignal > 0 ? 128 + outcome.stopSignal : 1;
    }
    return 2;
}

void sleepUntil(ScriptClock::time_point until)
{
    // The time is absolute, so a wake-up by a signal does not stretch the wait when the caller
    // sleeps again, and a time already past returns at once. It is split as timespec wants it:
    // 5.25 s becomes 5 s and 250000000 ns.
    const auto since = until.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec at{};
    at.tv_sec = static_cast<time_t>(seconds.count());
    at.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    // steady_clock is CLOCK_MONOTONIC on Linux. EINTR: the caller looks at the time again.
    (void)::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
}

ScriptOutcome runScriptFile(const std::string &path, ScriptDevice &device, ScriptObserver &observer,
                            const ScriptOptions &options)
{
    Engine engine(device, observer, options);
    // The path is read by Lua itself, so errors in opening the file come back as a ScriptError
    // outcome.
    return engine.run(path, nullptr, &path);
}

ScriptOutcome runScriptText(const std::string &chunkName, const std::string &source,
                            ScriptDevice &device, ScriptObserver &observer,
                            const ScriptOptions &options)
{
    Engine engine(device, observer, options);
    return engine.run(chunkName, &source, nullptr);
}

// Compiles the script without running it, so no device, sandbox or limit is needed. It finds
// syntax errors and unreadable files, and nullopt means that the script loads.
std::optional<std::string> checkScriptFile(const std::string &path)
{
    lua_State *L = luaL_newstate();
    if (!L)
        return "not enough memory for Lua";
    std::optional<std::string> error;
    const int status = luaL_loadfilex(L, path.c_str(), "t");
    // loadError copies the message into a std::string; Lua's own copy is freed by the lua_close
    // below.
    if (status != LUA_OK)
        error = loadError(L, status);
    lua_close(L);
    return error;
}
