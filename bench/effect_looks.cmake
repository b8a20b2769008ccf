fx_benchmark(effect_looks effect_looks.cpp DEPS fx_shader)
target_compile_definitions(effect_looks PRIVATE FX_EFFECTS_DIR="${PROJECT_SOURCE_DIR}/effects")
