# halvorn_embed(<out_var> <symbol> <file>)
# Generates an assembly file that embeds <file> with .incbin and defines
#   extern "C" const unsigned char <symbol>[]; extern "C" const unsigned char <symbol>_end[];
# The generated source is appended to <out_var>. .incbin keeps multi-megabyte blobs out of the
# compiler: a hex array of the same data costs seconds of compile time per build.
function(halvorn_embed out_var symbol file)
    set(asm "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S")
    file(WRITE "${asm}.in"
        "    .section .rodata\n"
        "    .global ${symbol}\n"
        "    .global ${symbol}_end\n"
        "    .balign 16\n"
        "${symbol}:\n"
        "    .incbin \"${file}\"\n"
        "${symbol}_end:\n"
        "    .byte 0\n"
        "    .section .note.GNU-stack,\"\",@progbits\n")
    configure_file("${asm}.in" "${asm}" COPYONLY)
    set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${file}")
    set(${out_var} ${${out_var}} "${asm}" PARENT_SCOPE)
endfunction()
