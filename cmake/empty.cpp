// Placeholder so that an object library with no sources yet still builds.
