# What a target links, followed through libraries.

# fennick_linked_targets(target out): sets `out` to every target that
# `target` links, directly or through other libraries (ours or imported),
# aliases resolved.
function(fennick_linked_targets target out)
  set(found)
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(imported ${current} IMPORTED)
    set(properties INTERFACE_LINK_LIBRARIES)
    if(NOT imported)
      list(APPEND properties LINK_LIBRARIES)
    endif()
    foreach(property IN LISTS properties)
      get_target_property(links ${current} ${property})
      if(NOT links)
        continue()
      endif()
      foreach(item IN LISTS links)
        # Unwrap $<LINK_ONLY:lib> and $<LINK_LIBRARY:FEATURE,lib[,lib...]>;
        # other generator expressions and the scope markers CMake adds for
        # links made in another folder are not targets and are skipped.
        if(item MATCHES "^\\$<LINK_ONLY:(.*)>$")
          set(item "${CMAKE_MATCH_1}")
        elseif(item MATCHES "^\\$<LINK_LIBRARY:[^,]+,(.*)>$")
          string(REPLACE "," ";" item "${CMAKE_MATCH_1}")
        endif()
        foreach(lib IN LISTS item)
          if(NOT TARGET "${lib}" OR lib MATCHES "^::@")
            continue()
          endif()
          get_target_property(aliased ${lib} ALIASED_TARGET)
          if(aliased)
            set(lib ${aliased})
          endif()
          if(NOT lib IN_LIST found)
            list(APPEND found ${lib})
            list(APPEND pending ${lib})
          endif()
        endforeach()
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# fennick_links(target lib out): sets `out` to whether `target` links `lib`,
# directly or through other libraries.
function(fennick_links target lib out)
  fennick_linked_targets(${target} linked)
  if(lib IN_LIST linked)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()
