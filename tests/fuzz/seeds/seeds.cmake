# The line-information fuzz seeds, made from the sources in this folder by
# its script `make` (which says what each seed is): tovrax_fuzz_seeds(DIR)
# adds the target fuzz_seeds, which fills DIR/lineinfo with the seeds and
# writes DIR/lineinfo.txt, a line for each seed (made, skipped for want of a
# tool, or wrong: made without the shape it stands for).
function(tovrax_fuzz_seeds dir)
    set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    add_custom_command(OUTPUT ${dir}/lineinfo.txt
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}/lineinfo
        COMMAND ${here}/make ${dir}/lineinfo ${dir}/lineinfo.txt
        DEPENDS ${here}/make ${here}/a.c ${here}/b.c ${here}/c.cpp
        COMMENT "Making the line-information fuzz seeds in ${dir}/lineinfo"
        VERBATIM)
    add_custom_target(fuzz_seeds ALL DEPENDS ${dir}/lineinfo.txt)
endfunction()
