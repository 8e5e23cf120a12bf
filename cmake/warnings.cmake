add_library(kfl14_warnings INTERFACE)
target_compile_options(kfl14_warnings INTERFACE -Wall -Wextra -Wconversion -Wshadow -Werror=return-type)
