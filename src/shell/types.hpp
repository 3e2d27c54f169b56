// Plain value types that the window shell hands to its users. Positions and
// sizes are physical (device) pixels unless the name says logical.
#pragma once

#include <cstdint>
#include <string>

namespace orv::shell {

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

// Device-independent pixels: physical pixels divided by the monitor's scale factor.
struct LogicalSize {
    double width = 0;
    double height = 0;
};

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
};

struct Monitor {
    std::string name;
    PhysicalPosition position;
    PhysicalSize size;
    double scale_factor = 1.0;
    // The part of the monitor that windows may take: the monitor less the
    // desktop's panels and docks. An empty size when the system does not say.
    PhysicalPosition work_position;
    PhysicalSize work_size;
    bool primary = false;
};

}  // namespace orv::shell
