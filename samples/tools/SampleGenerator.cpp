// Writes the bundled samples: quorvel-sample-generator FOLDER [--intact]
//   FOLDER/damaged-letter.doc, FOLDER/damaged-letter.docx
//   with --intact also FOLDER/letter.doc and FOLDER/letter.docx
#include "samples/tools/SampleDocuments.h"

#include <fstream>
#include <iostream>
#include <string>

namespace {

// The stream state after the write is the result, so a file that cannot be opened and a failed
// write both give false.
bool Write(const std::filesystem::path& file, const samples::Bytes& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    // Accepts one folder, or a folder followed by exactly --intact; anything else exits 2.
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--intact")) {
        std::cerr << "usage: quorvel-sample-generator FOLDER [--intact]\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    // The error code keeps create_directories from throwing; a folder it could not make shows up
    // as a failed Write below, which exits 1.
    std::filesystem::create_directories(folder, ec);
    const auto document = samples::IntactDocument(folder);
    const auto package = samples::IntactPackage();
    if (document.empty()) {
        std::cerr << "quorvel-sample-generator: cannot write the binary document\n";
        return 1;
    }
    // The damaged copies are made from the intact bytes, and && stops at the first failed write.
    bool ok = Write(folder / "damaged-letter.doc", samples::DamageDocument(document))
              && Write(folder / "damaged-letter.docx", samples::DamagePackage(package));
    // argc is 3 only when the check at the top saw --intact, so the intact copies are written only
    // then.
    if (argc == 3)
        ok = ok && Write(folder / "letter.doc", document) && Write(folder / "letter.docx", package);
    if (!ok) {
        std::cerr << "quorvel-sample-generator: cannot write into " << folder << "\n";
        return 1;
    }
    return 0;
}
