/* The calls of glad 2's --debug loader the checking benchmark times. */
#ifndef BRISEL_BENCH_GLAD_DEBUG_CALLS_H
#define BRISEL_BENCH_GLAD_DEBUG_CALLS_H

#ifndef APIENTRY
#  define APIENTRY __stdcall
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct GladDebugCalls {
    void(APIENTRY* bind_vertex_array)(unsigned array);
    void(APIENTRY* uniform1f)(int location, float v0);
};

/* Loads glad under the current context; 0 on failure. */
int GladDebugLoad(struct GladDebugCalls* calls);
/* Under the current context, through glad's pointers: two vertex arrays and
 * a program in use with a float uniform; 0 on failure. */
int GladDebugMakeScene(unsigned arrays[2], int* uniform);

#ifdef __cplusplus
}
#endif

#endif
