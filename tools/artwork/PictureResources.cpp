// The pictures reach omenwick_pictures as Qt resources (see CMakeLists.txt);
// CMake wants at least one source of the library's own, and this is it.
