// The platform library's own identity; the subsystems add their sources.
extern "C" const char* QvltPlatformName() {
    return "qvlt_platform";
}
