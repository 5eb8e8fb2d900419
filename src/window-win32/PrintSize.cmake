# Prints the size of FILE after each link.
file(SIZE "${FILE}" bytes)
math(EXPR kib "${bytes} / 1024")
message(STATUS "${FILE}: ${bytes} bytes (${kib} KiB)")
