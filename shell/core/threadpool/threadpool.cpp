/*
 * Builds the pool on the first call; its workers start only with Init.
 */
#include "threadpool.h"

ThreadPool *ThreadPool::GetInstance()
{
    static ThreadPool instance;
    return &instance;
}
