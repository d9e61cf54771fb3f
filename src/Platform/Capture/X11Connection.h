#pragma once

#include "Base/Result.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

struct xcb_connection_t;

namespace vorlen {

// The X extensions capture relies on.
enum class X11Extension : std::uint32_t {
    sharedMemory = 1 << 0, // MIT-SHM: frames without copying through the socket
    damage = 1 << 1,       // tells changed frames from idle ones
    composite = 1 << 2,    // window contents, even when covered
    fixes = 1 << 3,        // cursor names
    randr = 1 << 4,        // screens, modes and refresh rates
    input2 = 1 << 5,       // XInput 2.2 raw clicks and keys
};

// One connection to an X server with the capture extensions probed and their versions negotiated.
// Thread: xcb connections are thread-safe, but each capture thread opens its own so that one thread's event
// queue never holds another's events; the atom cache is locked inside.
class X11Connection {
public:
    // Connects to `displayName` (":1"; empty: $DISPLAY). Fails when no X server answers there, naming the display.
    [[nodiscard]] static Result<std::unique_ptr<X11Connection>> open(const QString& displayName = {});
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    // The display name as connected to (":1").
    const QString& displayName() const { return displayName_; }
    std::uint32_t root() const { return root_; }
    int rootWidth() const { return rootWidth_; }
    int rootHeight() const { return rootHeight_; }
    std::uint8_t rootDepth() const { return rootDepth_; }
    std::uint32_t rootVisual() const { return rootVisual_; }

    bool has(X11Extension extension) const;
    // Fails with Error::Code::unsupported naming every extension of `extensions` the server lacks, e.g.
    // "The X server at :1 lacks MIT-SHM and DAMAGE, which screen recording needs."
    [[nodiscard]] Result<void> require(std::initializer_list<X11Extension> extensions, const QString& purpose) const;
    // The first event code of DAMAGE, XFIXES and RANDR; the major opcode of XInput (its events are generic events).
    std::uint8_t damageFirstEvent() const { return damageFirstEvent_; }
    std::uint8_t fixesFirstEvent() const { return fixesFirstEvent_; }
    std::uint8_t randrFirstEvent() const { return randrFirstEvent_; }
    std::uint8_t inputOpcode() const { return inputOpcode_; }

    // The atom of `name`, interned once and cached; 0 when the server refuses.
    std::uint32_t atom(const char* name);
    // False once the connection broke (the server went away).
    bool isAlive() const;

private:
    X11Connection() = default;

    xcb_connection_t* connection_ = nullptr;
    QString displayName_;
    std::uint32_t root_ = 0;
    int rootWidth_ = 0;
    int rootHeight_ = 0;
    std::uint8_t rootDepth_ = 0;
    std::uint32_t rootVisual_ = 0;
    std::uint32_t extensions_ = 0;
    std::uint8_t damageFirstEvent_ = 0;
    std::uint8_t fixesFirstEvent_ = 0;
    std::uint8_t randrFirstEvent_ = 0;
    std::uint8_t inputOpcode_ = 0;

    std::mutex atomMutex_;
    // Guarded by atomMutex_:
    std::unordered_map<std::string, std::uint32_t> atoms_;
};

} // namespace vorlen
