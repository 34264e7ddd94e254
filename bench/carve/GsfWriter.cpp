/*
 * Writes each named stream as a child of a new libgsf compound file, narrowing each UTF-16 name
 * unit by unit to char. Failures are gathered in ok instead of returning early, so every opened
 * child and the outfile are still closed and unreferenced.
 */
#include "StreamSet.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

bool WriteWithGsf(const std::filesystem::path& file, const std::vector<NamedStream>& streams)
{
    gsf_init();
    GError* error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(file.c_str(), &error);
    if (!sink) {
        g_clear_error(&error);
        return false;
    }
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    g_object_unref(sink);
    bool ok = true;
    for (const NamedStream& stream : streams) {
        const std::string name(stream.name.begin(), stream.name.end());
        GsfOutput* child = gsf_outfile_new_child(ole, name.c_str(), FALSE);
        ok = ok && child && gsf_output_write(child, stream.bytes.size(), stream.bytes.data());
        if (child) {
            // Close runs even after a failed write, with its result folded into ok.
            ok = gsf_output_close(child) && ok;
            g_object_unref(child);
        }
    }
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
    gsf_shutdown();
    return ok;
}
