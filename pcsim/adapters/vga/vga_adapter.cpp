// The EGA/VGA port bus, its memory windows, and the hand-off to the BIOS, the chip and the
// renderer.
#include "pcsim/adapters/vga/vga_adapter.hpp"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <utility>

#include "pcsim/adapters/vga/ports.hpp"
#include "pcsim/adapters/vga/renderer.hpp"
#include "pcsim/adapters/vga/vesa_bios.hpp"
#include "pcsim/adapters/vga/video_bios.hpp"
#include "pcsim/machine.hpp"

namespace pcsim::vga {

namespace {

constexpr uint32_t MEMORY_STEP = 0x40000;
constexpr uint8_t ODD_PLANES = 0x0A;
constexpr uint8_t EVEN_PLANES = 0x05;
constexpr uint32_t STANDARD_PLANE_BYTES = 0x10000;  // what the standard modes address per plane

uint32_t MemoryBytes(const SuperVgaChip* chip, const std::optional<VesaConfig>& vesa) {
    uint32_t bytes = VgaAdapter::STANDARD_MEMORY_BYTES;
    if (chip) bytes = std::max(bytes, SuperVgaChip::MEMORY_BYTES);
    if (vesa) {
        uint32_t needed = static_cast<uint32_t>(vesa->bytes_per_scan_line) *
                          std::max<uint32_t>(vesa->y_resolution, 480);
        bytes = std::max({bytes, SuperVgaChip::MEMORY_BYTES,
                          (needed + MEMORY_STEP - 1) / MEMORY_STEP * MEMORY_STEP});
    }
    return bytes;
}

}  // namespace

VgaAdapter::VgaAdapter(Machine& machine, Family family, std::unique_ptr<SuperVgaChip> chip,
                       std::optional<VesaConfig> vesa)
    : Adapter(machine),
      family_(family),
      sequencer_(family == Family::VGA),
      graphics_(family == Family::VGA),
      attributes_(family == Family::VGA),
      crtc_(family == Family::VGA),
      general_(family == Family::VGA),
      memory_(MemoryBytes(chip.get(), vesa)),
      chip_(std::move(chip)) {
    bios_ = std::make_unique<VgaBios>(*this);
    if (vesa) vesa_ = std::make_unique<VesaBios>(*this, *vesa);
    if (chip_) chip_->Attach(*this);
    bios_->PowerOn();
}

VgaAdapter::~VgaAdapter() = default;

std::string VgaAdapter::Name() const {
    std::string name = chip_ ? chip_->Name() : IsVga() ? "VGA" : "EGA";
    return vesa_ ? name + " with VESA BIOS" : name;
}

uint8_t VgaAdapter::Mode() const { return bios_->Mode(); }

// Only a VGA has a DAC; the EGA does not decode these ports.
const Dac* VgaAdapter::DacLoadedThrough(uint16_t port) const {
    const bool load_port = port == PEL_MASK || port == DAC_WRITE_INDEX || port == DAC_DATA;
    return IsVga() && load_port ? &dac_ : nullptr;
}

// Out takes the DAC's ports before the chip's, and does nothing else with them.
Dac* VgaAdapter::PlainDacAt(uint16_t index_port) {
    static_assert(DAC_DATA == DAC_WRITE_INDEX + 1);
    return IsVga() && index_port == DAC_WRITE_INDEX ? &dac_ : nullptr;
}

// The EGA, which has no DAC, leaves the DAC's ports to the bus (and no chip sits on an EGA).
bool VgaAdapter::Ignores(uint16_t port) const {
    const bool dac_port =
        port == PEL_MASK || port == DAC_READ_INDEX || port == DAC_WRITE_INDEX || port == DAC_DATA;
    return !IsVga() && !chip_ && dac_port;
}

Image VgaAdapter::Render() const {
    Image image = RenderScreen(*this);
    if (!machine_.Config().doubled_256_colour_lines || !IsVga() || !Graphics().Colour256() ||
        Packed() || image.height > 300)
        return image;
    Image doubled(image.width * 2, image.height * 2);
    for (int y = 0; y < doubled.height; ++y)
        for (int x = 0; x < doubled.width; ++x) doubled.At(x, y) = image.At(x / 2, y / 2);
    return doubled;
}

void VgaAdapter::VideoBios(Regs& regs) {
    if (vesa_ && vesa_->Call(regs)) return;
    bios_->Call(regs);
}

bool VgaAdapter::FarCall(uint16_t segment, uint16_t offset, Regs& regs) {
    return vesa_ && vesa_->FarCall(segment, offset, regs);
}

std::optional<PackedWindows> VgaAdapter::Packed() const {
    if (!banked_mode_) return std::nullopt;
    return banked_mode_->Packed();
}

void VgaAdapter::Fault(const std::string& what) { machine_.Fault(Name() + ": " + what); }

void VgaAdapter::NoteBankChange(uint16_t port, uint32_t read_base, uint32_t write_base) {
    std::ostringstream note;
    note << "read window at " << read_base / 1024 << " KB, write window at " << write_base / 1024
         << " KB";
    machine_.GetRecord().Add({EventKind::BANK_CHANGE,
                              port,
                              static_cast<uint16_t>(write_base / 1024),
                              {},
                              {},
                              machine_.GetClock().Now(),
                              note.str()});
}

std::optional<uint8_t> VgaAdapter::In(uint16_t port) {
    if (OwnsStatusPort(port)) {
        attributes_.ResetFlipFlop();
        return general_.InputStatus1(machine_.GetClock().Now());
    }
    if (OwnsCrtcIndex(port)) return crtc_.ReadIndex();
    if (OwnsCrtcData(port)) return crtc_.ReadData();
    switch (port) {
        case ATTRIBUTE_INDEX:
            return attributes_.ReadIndex();
        case ATTRIBUTE_DATA_READ:
            return attributes_.ReadData();
        case INPUT_STATUS_0:
            return general_.InputStatus0();
        case SEQUENCER_INDEX:
            return sequencer_.ReadIndex();
        case SEQUENCER_DATA:
            return sequencer_.ReadData();
        case GRAPHICS_INDEX:
            return graphics_.ReadIndex();
        case GRAPHICS_DATA:
            return graphics_.ReadData();
        case MISC_OUTPUT_READ:
            return general_.ReadMiscOutput();
        case FEATURE_CONTROL_READ:
            return general_.ReadFeatureControl();
        default:
            break;
    }
    if (IsVga()) {
        switch (port) {
            case PEL_MASK:
                return dac_.PelMask();
            case DAC_READ_INDEX:
                return dac_.State();
            case DAC_WRITE_INDEX:
                return dac_.WriteIndexValue();
            case DAC_DATA:
                return dac_.ReadData();
            default:
                break;
        }
    }
    return chip_ ? chip_->In(port) : std::nullopt;
}

// Apart from Out, which then keeps no text of a refusal on its own stack.
void VgaAdapter::WriteAttribute(uint8_t value) {
    if (auto refused = attributes_.Write(value)) Fault(*refused);
}

bool VgaAdapter::Out(uint16_t port, uint8_t value) {
    if (OwnsStatusPort(port)) {
        general_.WriteFeatureControl(value);
        return true;
    }
    if (OwnsCrtcIndex(port)) {
        crtc_.WriteIndex(value);
        return true;
    }
    if (OwnsCrtcData(port)) {
        crtc_.WriteData(value);
        return true;
    }
    switch (port) {
        case ATTRIBUTE_INDEX:
            WriteAttribute(value);
            return true;
        case MISC_OUTPUT_WRITE:
            general_.WriteMiscOutput(value);
            return true;
        case SEQUENCER_INDEX:
            sequencer_.WriteIndex(value);
            return true;
        case SEQUENCER_DATA:
            sequencer_.WriteData(value);
            return true;
        case GRAPHICS_INDEX:
            graphics_.WriteIndex(value);
            return true;
        case GRAPHICS_DATA:
            graphics_.WriteData(value);
            return true;
        default:
            break;
    }
    if (IsVga()) {
        switch (port) {
            case PEL_MASK:
                dac_.SetPelMask(value);
                return true;
            case DAC_READ_INDEX:
                dac_.ReadIndex(value);
                return true;
            case DAC_WRITE_INDEX:
                dac_.WriteIndex(value);
                return true;
            case DAC_DATA:
                dac_.WriteData(value);
                return true;
            default:
                break;
        }
    } else if (port == MISC_OUTPUT_READ || port == FEATURE_CONTROL_READ) {
        // The EGA's graphics position registers, which wire its two graphics controller chips
        // to their planes; the BIOS sets them at power-on and nothing changes them.
        return true;
    }
    return chip_ && chip_->Out(port, value);
}

VgaAdapter::Routing VgaAdapter::RoutingFor(bool write) const {
    Routing r{graphics_.Window(),
              Packed(),
              0,
              sequencer_.MapMask(),
              sequencer_.Chain4(),
              write ? sequencer_.OddEvenWrites() : graphics_.OddEvenReads(),
              graphics_.OddEvenReads(),
              graphics_.ReadMap()};
    if (r.packed) r.packed_base = write ? r.packed->write_base : r.packed->read_base;
    return r;
}

uint32_t VgaAdapter::Routing::DecodedEnd() const {
    return window.base + (packed ? std::min(window.size, packed->window_bytes) : window.size);
}

std::optional<VgaAdapter::Target> VgaAdapter::Decode(const Routing& r, uint32_t address) const {
    if (address < r.window.base || address >= r.DecodedEnd()) return std::nullopt;
    return Locate(r, address - r.window.base);
}

VgaAdapter::Target VgaAdapter::Locate(const Routing& r, uint32_t at) const {
    if (r.packed) {
        uint32_t linear = (r.packed_base + at) % memory_.Size();
        uint8_t plane = linear & 0x03;
        return Target{linear >> 2, static_cast<uint8_t>(r.map_mask & (1 << plane)), plane};
    }
    if (r.chain4) {
        // The IBM VGA keeps the address and lets its two low bits pick the plane, so that a
        // chained mode uses every fourth byte of each plane; the CRTC's doubleword mode reads
        // them back the same way. DOSBox packs chained bytes instead; the screen is the same.
        uint8_t plane = at & 0x03;
        return Target{(at & ~0x03u) % STANDARD_PLANE_BYTES,
                      static_cast<uint8_t>(r.map_mask & (1 << plane)), plane};
    }
    uint8_t planes = r.map_mask;
    uint32_t offset = at;
    if (r.odd_even) {
        // Address bit 0 picks the even or the odd plane of a pair; the chain replaces it in
        // the plane address.
        offset = at & ~0x01u;
        planes &= (at & 1) ? ODD_PLANES : EVEN_PLANES;
    }
    int read_plane =
        r.odd_even_reads ? ((r.read_map & 0x02) | static_cast<int>(at & 0x01)) : r.read_map;
    return Target{offset % STANDARD_PLANE_BYTES, planes, read_plane};
}

std::optional<uint8_t> VgaAdapter::ReadMemory(uint32_t address) {
    auto target = Decode(address, false);
    if (!target) return std::nullopt;
    return graphics_.Read(std::as_const(memory_).Cell(target->offset), target->read_plane);
}

bool VgaAdapter::WriteMemory(uint32_t address, uint8_t value) {
    auto target = Decode(address, true);
    if (!target) return false;
    if (!graphics_.Write(memory_.Cell(target->offset), target->planes, value))
        Fault("write mode 3 does not exist on the EGA; the write is lost");
    return true;
}

// The registers cannot change amid the run: one routing serves every byte, and what it decodes
// is one stretch of addresses. Where the graphics controller passes bytes through, each lands in
// its planes directly, and in a packed-pixel mode that reaches all four planes a run is a copy
// into linear memory.
Adapter::MemoryRun VgaAdapter::WriteMemoryRun(uint32_t address, const uint8_t* bytes,
                                              uint32_t count) {
    const Routing routing = RoutingFor(true);
    const uint32_t begin = routing.window.base;
    const uint32_t end = routing.DecodedEnd();
    if (address < begin) return {std::min(count, begin - address), false};
    if (address >= end) return {count, false};
    const uint32_t run = std::min(count, end - address);
    const bool passes = graphics_.PassesBytes();
    if (routing.packed && passes && routing.map_mask == 0x0F) {
        const uint32_t linear = (routing.packed_base + (address - begin)) % memory_.Size();
        const uint32_t before_end = std::min(run, memory_.Size() - linear);
        std::memcpy(memory_.Bytes(linear, before_end), bytes, before_end);
        if (run > before_end)  // on past the end of memory, from its start
            std::memcpy(memory_.Bytes(0, run - before_end), bytes + before_end, run - before_end);
        return {run, true};
    }
    for (uint32_t i = 0; i < run; ++i) {
        const Target target = Locate(routing, address + i - begin);
        uint8_t* cell = memory_.Cell(target.offset);
        if (passes) {
            for (int plane = 0; plane < 4; ++plane)
                if (target.planes & (1 << plane)) cell[plane] = bytes[i];
        } else if (!graphics_.Write(cell, target.planes, bytes[i])) {
            Fault("write mode 3 does not exist on the EGA; the write is lost");
        }
    }
    return {run, true};
}

void VgaAdapter::FillWords(uint32_t begin, uint32_t end, uint8_t low, uint8_t high) {
    const MemoryWindow window = graphics_.Window();
    if (!graphics_.PassesBytes() || Packed() || sequencer_.Chain4() ||
        !sequencer_.OddEvenWrites() || begin < window.base || end > window.base + window.size) {
        for (uint32_t at = begin; at < end; at += 2) {
            WriteMemory(at, low);
            WriteMemory(at + 1, high);
        }
        return;
    }
    // As Decode has it: both bytes of a word reach the cell at the even address, the even
    // byte its even planes and the odd byte its odd ones. A cell's four bytes change at once:
    // those of the planes the map mask enables are set, the others kept.
    const uint8_t map_mask = sequencer_.MapMask();
    uint8_t set_bytes[4], kept_bytes[4];
    for (int plane = 0; plane < 4; ++plane) {
        const bool enabled = map_mask & (1 << plane);
        set_bytes[plane] = enabled ? ((plane & 1) ? high : low) : 0x00;
        kept_bytes[plane] = enabled ? 0x00 : 0xFF;
    }
    uint32_t set, kept;
    std::memcpy(&set, set_bytes, 4);
    std::memcpy(&kept, kept_bytes, 4);
    const uint32_t first = begin - window.base, last = end - window.base;
    const bool wraps = last > STANDARD_PLANE_BYTES || last > memory_.PlaneSize();
    uint8_t* cells = wraps ? nullptr : memory_.Cells(first, last - first);
    for (uint32_t at = first; at < last; at += 2) {
        uint8_t* cell = wraps ? memory_.Cell(at % STANDARD_PLANE_BYTES) : cells + (at - first) * 4;
        uint32_t planes = set;
        if (kept != 0) {
            std::memcpy(&planes, cell, 4);
            planes = (planes & kept) | set;
        }
        std::memcpy(cell, &planes, 4);
    }
}

}  // namespace pcsim::vga
