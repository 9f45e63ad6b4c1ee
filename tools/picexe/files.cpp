// Whole-file input and output.
#include "files.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

namespace picexe {

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw ToolError(path.string() + ": is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError(path.string() + ": cannot open for reading");
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) throw ToolError(path.string() + ": read error");
    return bytes;
}

void WriteWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::path temporary = path;
    temporary += ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw ToolError(path.string() + ": cannot open for writing");
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temporary);
            throw ToolError(path.string() + ": write error");
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary);
        throw ToolError(path.string() + ": cannot write: " + ec.message());
    }
}

}  // namespace picexe
